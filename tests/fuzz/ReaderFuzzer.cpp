// libFuzzer target: any bytes as a WAVE file must be read or refused, never crash, hang, leak or
// allocate more than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "sound/Progress.h"
#include "wave/PCM_Format.h"
#include "wave/ReaderSource.h"
#include "wave/Spool.h"
#include "wave/WaveReader.h"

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
    TPCMFile::CreateFromFile(Path, &Sink).ReadSound(Sound, Sink);
    if (Sound.Data.size() > Size) __builtin_trap();
  } catch (const std::exception&) {
  }
  // The same bytes as a pipe on standard input, read front to back (inputs stay below the
  // pipe's buffer, so one write holds them all).
  int Pipe[2];
  if (Size > 60000 || pipe(Pipe) != 0) return 0;
  const bool Written = write(Pipe[1], Data, Size) == static_cast<ssize_t>(Size);
  close(Pipe[1]);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  if (!Written) return 0;
  TSoundData Piped;
  try {
    TWaveReader("-", TInput::StandardInput, &Sink).ReadSound(Piped, Sink);
    if (Piped.Data.size() > Size) __builtin_trap();
  } catch (const std::exception&) {
  }
  // Once more as the batch program holds a pipe it must read out of order: spooled to a
  // temporary file and read back backwards, frame by frame, then its tail.
  if (pipe(Pipe) != 0) return 0;
  const bool Again = write(Pipe[1], Data, Size) == static_cast<ssize_t>(Size);
  close(Pipe[1]);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  if (!Again) return 0;
  try {
    TWaveReader In("-", TInput::StandardInput, &Sink);
    TSpool Spool;
    const uint64_t Bytes = In.CopyTo(Spool, Sink);
    if (Bytes > Size) __builtin_trap();
    const auto Source = SpoolSource(Spool, In.Format(), Bytes);
    std::vector<uint8_t> Frame(Source->FrameSize());
    for (uint64_t f = Source->FrameCount(); f-- > 0;) Source->Read(f, 1, Frame.data());
    if (Source->Tail().size() >= Frame.size()) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
