// libFuzzer target: any bytes as a sound file must be read or refused, never crash, hang, leak or
// allocate more than the file holds (a WAVE file's samples are its bytes; a decoder's may be many
// more, and are read in blocks).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sound/Progress.h"
#include "wave/PCM_Format.h"
#include "wave/ReaderSource.h"
#include "wave/SoundFiles.h"
#include "wave/Spool.h"
#include "wave/WaveReader.h"

namespace {

struct TQuietSink final : IProgressSink {
  void SetProgress(int) override {}
  void ProcessMessages() override {}
};

// Decoded samples beyond this are read in blocks and dropped rather than held whole.
constexpr uint64_t HeldBytes = uint64_t{8} << 20;

// Reads the whole sound the way its size allows: into a record (the window) where it is small,
// else front to back in blocks (the batch program).
void ReadAll(ISoundReader& In, size_t Size, TQuietSink& Sink) {
  const bool Wave = dynamic_cast<TWaveReader*>(&In) != nullptr;
  const uint64_t Frame = In.Format().FrameBytes();
  if (Wave || (In.LengthKnown() && In.FrameCount() * Frame <= HeldBytes)) {
    TSoundData Sound;
    In.ReadSound(Sound, Sink);
    if (Wave && Sound.Data.size() > Size) __builtin_trap();
    return;
  }
  std::vector<uint8_t> Block(64 * 1024 * Frame);
  for (uint64_t f = 0, n; (n = In.ReadFramesUpTo(f, 64 * 1024, Block.data())) > 0; f += n) {
    if (n < 64 * 1024) break;
  }
}

// The same bytes as a pipe on standard input (inputs stay below the pipe's buffer, so one write
// holds them all).
bool PipeIn(const uint8_t* Data, size_t Size) {
  int Pipe[2];
  if (Size > 60000 || pipe(Pipe) != 0) return false;
  const bool Written = write(Pipe[1], Data, Size) == static_cast<ssize_t>(Size);
  close(Pipe[1]);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  return Written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const int Fd = memfd_create("sound", 0);
  static const std::string Path = "/proc/self/fd/" + std::to_string(Fd);
  if (ftruncate(Fd, 0) != 0 || pwrite(Fd, Data, Size, 0) != static_cast<ssize_t>(Size)) return 0;
  TQuietSink Sink;
  try {
    const auto In = OpenSoundFile(Path, TInput::File, &Sink);
    (void)In->Tags();
    ReadAll(*In, Size, Sink);
    // Read backwards, as a reverse reads a file, where the reader reads at any position.
    if (In->RandomAccess() && In->LengthKnown()) {
      std::vector<uint8_t> Frame(In->Format().FrameBytes());
      for (uint64_t f = In->FrameCount(), Steps = 0; f-- > 0 && Steps++ < 4096;) {
        In->ReadFrames(f, 1, Frame.data());
      }
    }
  } catch (const std::exception&) {
  }
  if (!PipeIn(Data, Size)) return 0;
  try {
    const auto In = OpenSoundFile("-", TInput::StandardInput, &Sink);
    ReadAll(*In, Size, Sink);
  } catch (const std::exception&) {
  }
  // Once more as the batch program holds a pipe it must read out of order: spooled to a
  // temporary file and read back backwards, frame by frame, then its tail.
  if (!PipeIn(Data, Size)) return 0;
  try {
    const auto In = OpenSoundFile("-", TInput::StandardInput, &Sink);
    TSpool Spool;
    const uint64_t Bytes = In->CopyTo(Spool, Sink);
    if (dynamic_cast<TWaveReader*>(In.get()) && Bytes > Size) __builtin_trap();
    const auto Source = SpoolSource(Spool, In->Format(), Bytes);
    std::vector<uint8_t> Frame(Source->FrameSize());
    for (uint64_t f = Source->FrameCount(), Steps = 0; f-- > 0 && Steps++ < 4096;) {
      Source->Read(f, 1, Frame.data());
    }
    if (Source->Tail().size() >= Frame.size()) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
