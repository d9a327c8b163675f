// sonoflex-cli: the batch form of Sonoflex.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "sound/AudioFormat.h"
#include "wave/PCM_Format.h"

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

  TTerminalProgress Progress(isatty(STDERR_FILENO) == 1);
  try {
    TSoundData Sound;
    Progress.Begin("read");
    TPCMFile::CreateFromFile(Request.Input).ReadSound(Sound, Progress);
    Progress.Begin("save");
    TPCMFile::CreateFromSound(Request.Output, Sound, Progress);
    Progress.End();
  } catch (const std::bad_alloc&) {
    Progress.End();
    std::fprintf(stderr, "sonoflex-cli: Out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    Progress.End();
    std::fprintf(stderr, "sonoflex-cli: %s\n", e.what());
    return 1;
  }
  return 0;
}
