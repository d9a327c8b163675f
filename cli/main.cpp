// sonoflex-cli: the batch form of Sonoflex.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "transform/Transforms.h"
#include "wave/PCM_Format.h"

namespace {

void Apply(const TOperation& Operation, TSoundData& Sound, TTerminalProgress& Progress,
           TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  const std::string K = " " + std::to_string(Operation.Factor);
  switch (Operation.Kind) {
    case TOperation::TKind::Reverse:
      Progress.Begin(Ru ? "обращение" : "reverse");
      Reverse(Sound, Progress);
      break;
    case TOperation::TKind::SpeedUp:
      Progress.Begin((Ru ? "ускорение" : "speed-up") + K);
      Sound = SpeedUp(Sound, Operation.Factor, Progress);
      break;
    case TOperation::TKind::SlowDown:
      Progress.Begin((Ru ? "замедление" : "slow-down") + K);
      Sound = SlowDown(Sound, Operation.Factor, Progress);
      break;
  }
}

void Save(const std::string& Output, const TSoundData& Sound, TTerminalProgress& Progress) {
  if (Output != "-") return TPCMFile::CreateFromSound(Output, Sound, Progress);
  TPCMFile File =
      TPCMFile::CreateForWriting(Output, {Sound.Channels, Sound.SampleRate, Sound.BitsPerSample},
                                 Sound.Data.size(), TFileMode::StandardOutput);
  File.WriteSamples(Sound.Data.data(), Sound.Data.size());
  File.Finish(Progress);
}

// Standard output's own errors (a full disk, a closed pipe) fail the run too.
int Flushed(int Status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return Status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit or a closed pipe is an ordinary write error, reported and cleaned up,
  // rather than a signal that kills the program mid-save.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  const TLanguage Language =
      MessageLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));

  TRequest Request;
  try {
    Request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Language);
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "sonoflex-cli: %s\n\n%s", e.what(), UsageText(Language));
    return 2;
  }
  if (Request.Help) {
    std::fputs(UsageText(Language), stdout);
    return Flushed(0);
  }

  TTerminalProgress Progress(isatty(STDERR_FILENO) == 1);
  const auto Fail = [&](const std::string& Message) {
    Progress.End();
    std::fprintf(stderr, "sonoflex-cli: %s\n", Message.c_str());
    return 1;
  };
  const bool Ru = Language == TLanguage::Russian;
  try {
    TSoundData Sound;
    Progress.Begin(Ru ? "чтение" : "read");
    const bool FromStdin = Request.Input == "-";
    TPCMFile::CreateFromFile(Request.Input, nullptr,
                             FromStdin ? TFileMode::StandardInput : TFileMode::OpenRead)
        .ReadSound(Sound, Progress);
    for (const TOperation& Operation : Request.Operations) {
      Apply(Operation, Sound, Progress, Language);
    }
    Progress.Begin(Ru ? "сохранение" : "save");
    Save(Request.Output, Sound, Progress);
    Progress.End();
  } catch (const ESonoflexError& e) {
    return Fail(ErrorLine(e.Error, Language));
  } catch (const std::bad_alloc&) {
    return Fail(ErrorMessage({TErrorKind::OutOfMemory}, Language));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Flushed(0);
}
