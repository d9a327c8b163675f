#include "cli/WaveSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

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
    // A pipe: where the range overlaps the one before (a slow-down reads each frame twice,
    // at the end of one segment and the start of the next, and a speed-up before it widens
    // that), the bytes come from the copy of that range; the rest comes from the pipe.
    if (Count == 0) return;
    if (First < KeptFirst) throw std::logic_error("a pipe is read front to back only");
    const uint64_t KeptEnd = KeptFirst + Kept.size() / Size;
    const uint64_t Overlap = First < KeptEnd ? std::min(Count, KeptEnd - First) : 0;
    if (Overlap > 0) std::memcpy(Out, Kept.data() + (First - KeptFirst) * Size, Overlap * Size);
    if (Count > Overlap) {
      File.SetPosition(File.DataPos + (First + Overlap) * Size);
      File.ReadBuffer(Out + Overlap * Size, (Count - Overlap) * Size);
    }
    Kept.assign(Out, Out + Count * Size);
    KeptFirst = First;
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
  std::vector<uint8_t> Kept;  // a pipe: the last range served
  uint64_t KeptFirst = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File) {
  return std::make_unique<TWaveFileSource>(File);
}
