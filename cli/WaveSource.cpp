#include "cli/WaveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "sound/Progress.h"

namespace {

class TWaveFileSource final : public IFrameSource {
 public:
  TWaveFileSource(TFileStream& File, TSoundFormat Format, uint64_t DataPos, uint64_t DataSize)
      : File(File),
        Layout(Format),
        DataPos(DataPos),
        DataSize(DataSize),
        Frames(DataSize / Layout.FrameBytes()) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    const size_t Size = Layout.FrameBytes();
    if (File.Seekable()) {
      File.SetPosition(DataPos + First * Size);
      File.ReadBuffer(Out, Count * Size);
      return;
    }
    // A pipe: the stages of a chain read a little behind where they read before (a slow-down
    // reads a segment's last frame again as the next one's first, and stages above it widen
    // that) and skip a little ahead (a speed-up's dropped frames). Every byte up to the
    // furthest one asked for passes through the window of recent bytes, skipped ones too, so
    // that what lies a little behind is always still there.
    if (Count == 0) return;
    const uint64_t Begin = First * Size, End = Begin + Count * Size;
    if (Begin < WindowStart) {
      Raise({.Kind = TErrorKind::StreamRead, .Path = File.Name(), .SystemError = ESPIPE});
    }
    const uint64_t WindowEnd = WindowStart + Window.size();
    if (End > WindowEnd) {
      const size_t Old = Window.size();
      Window.resize(Old + (End - WindowEnd));
      File.SetPosition(DataPos + WindowEnd);
      File.ReadBuffer(Window.data() + Old, End - WindowEnd);
    }
    std::memcpy(Out, Window.data() + (Begin - WindowStart), End - Begin);
    // Trimmed now and then rather than at every read, so the copying stays small.
    if (Window.size() > 2 * KeptBytes) {
      const size_t Drop = Window.size() - KeptBytes;
      Window.erase(Window.begin(), Window.begin() + static_cast<std::ptrdiff_t>(Drop));
      WindowStart += Drop;
    }
  }

  std::vector<uint8_t> Tail() override {
    std::vector<uint8_t> Bytes(DataSize - Frames * Layout.FrameBytes());
    if (!Bytes.empty()) {
      File.SetPosition(DataPos + Frames * Layout.FrameBytes());
      File.ReadBuffer(Bytes.data(), Bytes.size());
    }
    return Bytes;
  }

 private:
  TFileStream& File;
  TSoundFormat Layout;
  uint64_t DataPos, DataSize;
  uint64_t Frames;
  // A pipe: its most recent bytes, from WindowStart on (counted from the data's first byte).
  static constexpr size_t KeptBytes = size_t{4} << 20;
  std::vector<uint8_t, TNoFillAllocator<uint8_t>> Window;
  uint64_t WindowStart = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> WaveFileSource(TFileStream& Stream, TSoundFormat Format,
                                             uint64_t DataPos, uint64_t DataSize) {
  return std::make_unique<TWaveFileSource>(Stream, Format, DataPos, DataSize);
}

std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File) {
  return WaveFileSource(File, File.SoundFormat(), File.DataPos, File.DataSize);
}

uint64_t SpoolSamples(TPCMFile& File, TFileStream& Spool, IProgressSink& Progress) {
  constexpr size_t Block = size_t{1} << 20;
  const auto Buffer = std::make_unique_for_overwrite<uint8_t[]>(Block);
  File.SetPosition(File.DataPos);
  uint64_t Copied = 0;
  if (File.DataSizeKnown()) {
    TProgressCounter Counter(Progress, File.DataSize);
    Counter.Loop(0, File.DataSize, 0, Block, [&](uint64_t Begin, uint64_t End) {
      File.ReadBuffer(Buffer.get(), End - Begin);
      Spool.WriteBuffer(Buffer.get(), End - Begin);
    });
    return File.DataSize;
  }
  for (size_t n; (n = File.ReadUpTo(Buffer.get(), Block)) > 0; Copied += n) {
    Spool.WriteBuffer(Buffer.get(), n);
    Progress.ProcessMessages();
  }
  const uint64_t Frame = File.SoundFormat().FrameBytes();
  return Copied / Frame * Frame;
}
