// sonoflex-cli: the batch form of Sonoflex.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "sound/AudioFormat.h"
#include "transform/Transforms.h"
#include "wave/PCM_Format.h"

namespace {

void Apply(const TOperation& Operation, TSoundData& Sound, TTerminalProgress& Progress) {
  switch (Operation.Kind) {
    case TOperation::TKind::Reverse:
      Progress.Begin("reverse");
      Reverse(Sound, Progress);
      break;
    case TOperation::TKind::SpeedUp:
      Progress.Begin("speed-up " + std::to_string(Operation.Factor));
      Sound = SpeedUp(Sound, Operation.Factor, Progress);
      break;
    case TOperation::TKind::SlowDown:
      Progress.Begin("slow-down " + std::to_string(Operation.Factor));
      Sound = SlowDown(Sound, Operation.Factor, Progress);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TRequest Request;
  try {
    Request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "sonoflex-cli: %s\n\n%s", e.what(), UsageText);
    return 2;
  }
  if (Request.Help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (Request.Version) {
    std::fputs(VersionText, stdout);
    return 0;
  }

  TTerminalProgress Progress(isatty(STDERR_FILENO) == 1);
  const auto Fail = [&](const char* Message) {
    Progress.End();
    std::fprintf(stderr, "sonoflex-cli: %s\n", Message);
    return 1;
  };
  try {
    TSoundData Sound;
    Progress.Begin("read");
    TPCMFile::CreateFromFile(Request.Input).ReadSound(Sound, Progress);
    for (const TOperation& Operation : Request.Operations) Apply(Operation, Sound, Progress);
    Progress.Begin("save");
    TPCMFile::CreateFromSound(Request.Output, Sound, Progress);
    Progress.End();
  } catch (const std::bad_alloc&) {
    return Fail("Out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
