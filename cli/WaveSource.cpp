#include "cli/WaveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sound/Errors.h"

namespace {

class TWaveFileSource final : public IFrameSource {
 public:
  explicit TWaveFileSource(TPCMFile& File)
      : File(File),
        Layout{File.SoundFormat().Channels, File.SoundFormat().BitsPerSample},
        Frames(File.DataSize / Layout.FrameSize()) {}

  TFrameFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    const size_t Size = Layout.FrameSize();
    if (File.Seekable()) {
      File.SetPosition(File.DataPos + First * Size);
      File.ReadBuffer(Out, Count * Size);
      return;
    }
    // A pipe: the stages of a chain read a little behind where they read before (a slow-down
    // reads a segment's last frame again as the next one's first, and stages above it widen
    // that), so the most recent bytes read are kept to serve those parts.
    if (Count == 0) return;
    const uint64_t Begin = First * Size, End = Begin + Count * Size;
    const uint64_t WindowEnd = WindowStart + Window.size();
    if (Begin < WindowStart) {
      Raise({.Kind = TErrorKind::StreamRead, .Path = File.Name(), .SystemError = ESPIPE});
    }
    const uint64_t Kept = Begin < WindowEnd ? std::min(End, WindowEnd) - Begin : 0;
    if (Kept > 0) std::memcpy(Out, Window.data() + (Begin - WindowStart), Kept);
    if (End > Begin + Kept) {
      File.SetPosition(File.DataPos + Begin + Kept);
      File.ReadBuffer(Out + Kept, End - Begin - Kept);
      if (Begin + Kept > WindowEnd) {  // skipped ahead: what was kept is behind for good
        Window.clear();
        WindowStart = Begin + Kept;
      }
      Window.insert(Window.end(), Out + Kept, Out + Count * Size);
      // Trimmed now and then rather than at every read, so the copying stays small.
      if (Window.size() > 2 * KeptBytes) {
        const size_t Drop = Window.size() - KeptBytes;
        Window.erase(Window.begin(), Window.begin() + static_cast<std::ptrdiff_t>(Drop));
        WindowStart += Drop;
      }
    }
  }

  std::vector<uint8_t> Tail() override {
    std::vector<uint8_t> Bytes(File.DataSize - Frames * Layout.FrameSize());
    if (!Bytes.empty()) {
      File.SetPosition(File.DataPos + Frames * Layout.FrameSize());
      File.ReadBuffer(Bytes.data(), Bytes.size());
    }
    return Bytes;
  }

 private:
  TPCMFile& File;
  TFrameFormat Layout;
  uint64_t Frames;
  // A pipe: its most recent bytes, from WindowStart on (counted from the data's first byte).
  static constexpr size_t KeptBytes = size_t{4} << 20;
  std::vector<uint8_t> Window;
  uint64_t WindowStart = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File) {
  return std::make_unique<TWaveFileSource>(File);
}
