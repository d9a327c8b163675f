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
// The same for data that runs to the end of its stream: fewer bytes only there.
using TReadDataUpTo = std::function<size_t(uint64_t Offset, size_t Count, uint8_t* Out)>;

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

  // A pipe whose length shows at its end only.
  TDataSource(TReadDataUpTo ReadDataUpTo, std::string Name, TSoundFormat Format)
      : ReadDataUpTo(std::move(ReadDataUpTo)),
        Seekable(false),
        Name(std::move(Name)),
        Layout(Format),
        DataSize(0),
        Frames(0) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }
  bool LengthKnown() const override { return !ReadDataUpTo; }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (!ReadDataUpTo) return IFrameSource::ReadUpTo(First, Count, Out);
    // As Read serves a pipe, through the ring, until a read falls short: that is the end, and
    // the bytes of a partial frame there are dropped as a file's whole frames drop them.
    const size_t Size = Layout.FrameBytes();
    const uint64_t Begin = First * Size, End = Begin + Count * Size;
    if (Count == 0) return 0;
    if (Ring.empty()) Ring.resize(RingBytes);
    if (Begin + RingBytes < Filled) Raise(errors::TStreamRead{Name, ESPIPE});
    CopyFromRing(Begin, std::min(End, Filled), Out);
    while (!Ended && Filled < Begin) {
      const uint64_t At = Filled % RingBytes;
      const uint64_t n = std::min(Begin - Filled, RingBytes - At);
      const size_t Got = ReadDataUpTo(Filled, n, Ring.data() + At);
      Filled += Got;
      Ended = Got < n;
    }
    if (!Ended && Filled < End) {
      const uint64_t From = Filled;
      const size_t Got = ReadDataUpTo(From, End - From, Out + (From - Begin));
      Ended = Got < End - From;
      const uint64_t Last = From + Got;
      for (uint64_t p = Last - std::min<uint64_t>(Got, RingBytes); p < Last;) {
        const uint64_t At = p % RingBytes, n = std::min(Last - p, RingBytes - At);
        std::memcpy(Ring.data() + At, Out + (p - Begin), n);
        p += n;
      }
      Filled = Last;
    }
    Frames = Filled / Size;
    const uint64_t Have = std::min(End, Filled);
    return Have > Begin ? (Have - Begin) / Size : 0;
  }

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
    if (ReadDataUpTo) return {};
    std::vector<uint8_t> Bytes(DataSize - Frames * Layout.FrameBytes());
    if (!Bytes.empty()) ReadData(Frames * Layout.FrameBytes(), Bytes.size(), Bytes.data());
    return Bytes;
  }

 private:
  TReadData ReadData;
  TReadDataUpTo ReadDataUpTo;
  bool Ended = false;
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

std::unique_ptr<IFrameSource> WavePipeSource(TWaveReader& Reader) {
  return std::make_unique<TDataSource>(
      [&Reader](uint64_t Offset, size_t Count, uint8_t* Out) {
        return Reader.ReadDataUpTo(Offset, Count, Out);
      },
      Reader.Name(), Reader.Format());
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
  if (Reader.SizeKnown()) {
    const uint64_t Size = Reader.DataSize();
    TProgressCounter Counter(Progress, Size);
    Counter.Loop(0, Size, 0, Block, [&](uint64_t Begin, uint64_t End) {
      const size_t Want = static_cast<size_t>(End - Begin);
      const size_t Moved = Reader.MoveData(Begin, Want, Spool);
      if (Moved < Want) {
        Raise(errors::TFileEndsEarly{Reader.Name(), Reader.DataStart() + Begin + Moved});
      }
    });
    return Size;
  }
  uint64_t Moved = 0;
  for (size_t n; (n = Reader.MoveData(Moved, Block, Spool)) > 0; Moved += n) {
    Progress.ProcessMessages();
  }
  const uint64_t Frame = Reader.Format().FrameBytes();
  return Moved / Frame * Frame;
}
