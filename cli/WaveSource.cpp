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
    // A pipe: the range before's last frame is kept, since slowing down reads each frame
    // twice (once as the end of a segment, once as the start of the next); the rest comes
    // from the pipe.
    if (Count == 0) return;
    uint64_t From = First;
    if (HaveKept && First == KeptFrame) {
      std::memcpy(Out, Kept.data(), Size);
      ++From;
    } else if (HaveKept && First < KeptFrame + 1) {
      throw std::logic_error("a pipe is read front to back only");
    }
    if (From < First + Count) {
      File.SetPosition(File.DataPos + From * Size);
      File.ReadBuffer(Out + (From - First) * Size, (First + Count - From) * Size);
    }
    Kept.assign(Out + (Count - 1) * Size, Out + Count * Size);
    KeptFrame = First + Count - 1;
    HaveKept = true;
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
  std::vector<uint8_t> Kept;  // a pipe: the last frame served
  uint64_t KeptFrame = 0;
  bool HaveKept = false;
};

}  // namespace

std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File) {
  return std::make_unique<TWaveFileSource>(File);
}
