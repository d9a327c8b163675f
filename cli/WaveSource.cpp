#include "cli/WaveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "sound/Progress.h"

namespace {

// Reads Count bytes at an offset of the data into Out.
using TReadData = std::function<void(uint64_t Offset, size_t Count, uint8_t* Out)>;

class TDataSource final : public IFrameSource {
 public:
  TDataSource(TReadData ReadData, bool Seekable, std::string Name, TSoundFormat Format,
              uint64_t DataSize)
      : ReadData(std::move(ReadData)),
        Seekable(Seekable),
        Name(std::move(Name)),
        Layout(Format),
        DataSize(DataSize),
        Frames(DataSize / Layout.FrameBytes()) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    const size_t Size = Layout.FrameBytes();
    if (Seekable) {
      ReadData(First * Size, Count * Size, Out);
      return;
    }
    // A pipe: the stages of a chain read a little behind where they read before (a slow-down
    // reads a segment's last frame again as the next one's first, and stages above it widen
    // that) and skip a little ahead (a speed-up's dropped frames). Every byte up to the
    // furthest one asked for passes through a ring of the most recent ones, skipped ones too,
    // so that what lies a little behind is always still there.
    if (Count == 0) return;
    const uint64_t Begin = First * Size, End = Begin + Count * Size;
    if (Ring.empty()) Ring.resize(RingBytes);
    if (Begin + RingBytes < Filled) {
      Raise(errors::TStreamRead{Name, ESPIPE});
    }
    // What the ring holds of the range.
    CopyFromRing(Begin, std::min(End, Filled), Out);
    if (End <= Filled) return;
    // Skipped bytes go into the ring only; the rest straight into Out and then the ring.
    while (Filled < Begin) {
      const uint64_t At = Filled % RingBytes;
      const uint64_t n = std::min(Begin - Filled, RingBytes - At);
      ReadData(Filled, n, Ring.data() + At);
      Filled += n;
    }
    const uint64_t From = Filled;
    ReadData(From, End - From, Out + (From - Begin));
    for (uint64_t p = std::max(From, End - std::min<uint64_t>(End - From, RingBytes)); p < End;) {
      const uint64_t At = p % RingBytes, n = std::min(End - p, RingBytes - At);
      std::memcpy(Ring.data() + At, Out + (p - Begin), n);
      p += n;
    }
    Filled = End;
  }

  std::vector<uint8_t> Tail() override {
    std::vector<uint8_t> Bytes(DataSize - Frames * Layout.FrameBytes());
    if (!Bytes.empty()) ReadData(Frames * Layout.FrameBytes(), Bytes.size(), Bytes.data());
    return Bytes;
  }

 private:
  TReadData ReadData;
  bool Seekable;
  std::string Name;
  TSoundFormat Layout;
  uint64_t DataSize;
  uint64_t Frames;
  // Copies bytes [Begin, End) of the data, all of them in the ring, to Out.
  void CopyFromRing(uint64_t Begin, uint64_t End, uint8_t* Out) const {
    for (uint64_t p = Begin; p < End;) {
      const uint64_t At = p % RingBytes, n = std::min(End - p, RingBytes - At);
      std::memcpy(Out + (p - Begin), Ring.data() + At, n);
      p += n;
    }
  }

  // A pipe: the bytes before Filled (counted from the data's first byte), the last RingBytes of
  // them at their offset modulo RingBytes.
  static constexpr uint64_t RingBytes = uint64_t{4} << 20;
  std::vector<uint8_t, TNoFillAllocator<uint8_t>> Ring;
  uint64_t Filled = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> WaveFileSource(TWaveReader& Reader) {
  return std::make_unique<TDataSource>(
      [&Reader](uint64_t Offset, size_t Count, uint8_t* Out) {
        Reader.ReadData(Offset, Count, Out);
      },
      Reader.Seekable(), Reader.Name(), Reader.Format(), Reader.DataSize());
}

std::unique_ptr<IFrameSource> SpoolSource(TFileStream& Spool, TSoundFormat Format, uint64_t Size) {
  return std::make_unique<TDataSource>(
      [&Spool](uint64_t Offset, size_t Count, uint8_t* Out) {
        Spool.SetPosition(Offset);
        Spool.ReadBuffer(Out, Count);
      },
      true, Spool.Name(), Format, Size);
}

uint64_t SpoolSamples(TWaveReader& Reader, TFileStream& Spool, IProgressSink& Progress) {
  constexpr size_t Block = size_t{1} << 20;
  const auto Buffer = std::make_unique_for_overwrite<uint8_t[]>(Block);
  if (Reader.SizeKnown()) {
    TProgressCounter Counter(Progress, Reader.DataSize());
    Counter.Loop(0, Reader.DataSize(), 0, Block, [&](uint64_t Begin, uint64_t End) {
      Reader.ReadData(Begin, End - Begin, Buffer.get());
      Spool.WriteBuffer(Buffer.get(), End - Begin);
    });
    return Reader.DataSize();
  }
  uint64_t Copied = 0;
  for (size_t n; (n = Reader.ReadDataUpTo(Copied, Block, Buffer.get())) > 0; Copied += n) {
    Spool.WriteBuffer(Buffer.get(), n);
    Progress.ProcessMessages();
  }
  const uint64_t Frame = Reader.Format().FrameBytes();
  return Copied / Frame * Frame;
}
