#include "cli/CommandLine.h"

const char* const UsageText =
    "Usage: sonoflex-cli INPUT OUTPUT [OPERATION ...]\n"
    "       sonoflex-cli --help\n"
    "\n"
    "Reads the PCM WAVE file INPUT, applies the operations in the order given and saves the\n"
    "result to OUTPUT as a WAVE file with a plain 44-byte header. OUTPUT is replaced only\n"
    "once the new file is complete; an existing OUTPUT is overwritten without asking.\n";

TRequest ParseCommandLine(const std::vector<std::string>& Args) {
  TRequest Request;
  std::vector<std::string> Words;
  bool Options = true;
  for (const std::string& Arg : Args) {
    if (Options && Arg == "--") {
      Options = false;
    } else if (Options && (Arg == "--help" || Arg == "-h")) {
      Request.Help = true;
    } else if (Options && Arg.size() > 1 && Arg[0] == '-') {
      throw EUsageError("unknown option " + Arg);
    } else {
      Words.push_back(Arg);
    }
  }
  if (Request.Help) return Request;
  if (Words.size() < 2) throw EUsageError("INPUT and OUTPUT are required");
  Request.Input = Words[0];
  Request.Output = Words[1];
  if (Words.size() > 2) throw EUsageError("unexpected argument " + Words[2]);
  return Request;
}
