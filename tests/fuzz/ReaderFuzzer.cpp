// libFuzzer target: any bytes as a WAVE file must be read or refused, never crash, hang, leak or
// allocate more than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>

#include "sound/Progress.h"
#include "wave/PCM_Format.h"

namespace {

struct TQuietSink final : IProgressSink {
  void SetProgress(int) override {}
  void ProcessMessages() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const int Fd = memfd_create("wave", 0);
  static const std::string Path = "/proc/self/fd/" + std::to_string(Fd);
  if (ftruncate(Fd, 0) != 0 || pwrite(Fd, Data, Size, 0) != static_cast<ssize_t>(Size)) return 0;
  TQuietSink Sink;
  TSoundData Sound;
  try {
    TPCMFile::CreateFromFile(Path).ReadSound(Sound, Sink);
    if (Sound.Data.size() > Size) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
