#include "cli/CommandLine.h"

#include "sonoflex/Version.h"

const char* const UsageText =
    "Usage: sonoflex-cli INPUT OUTPUT [OPERATION ...]\n"
    "       sonoflex-cli --help | --version\n"
    "\n"
    "Reads the PCM WAVE file INPUT, applies the operations in the order given and saves the\n"
    "result to OUTPUT as a WAVE file with a plain 44-byte header. OUTPUT is replaced only\n"
    "once the new file is complete; an existing OUTPUT is overwritten without asking.\n"
    "\n"
    "Operations:\n"
    "  reverse       play the sound backwards\n"
    "  speed-up K    K times faster and higher, keeping every K-th frame (K from 2 to 5)\n"
    "  slow-down K   K times slower and lower, interpolating between frames (K from 2 to 5)\n"
    "\n"
    "Example:\n"
    "  sonoflex-cli voice.wav out.wav reverse slow-down 2\n"
    "\n"
    "Exit status: 0 on success, 1 when the work fails, 2 for a wrong command line.\n";

const char* const VersionText = "sonoflex-cli " SONOFLEX_VERSION "\n";

namespace {

unsigned ParseFactor(const std::string& Operation, const std::vector<std::string>& Words,
                     size_t& i) {
  if (++i >= Words.size()) throw EUsageError(Operation + " needs a factor K from 2 to 5");
  const std::string& Text = Words[i];
  if (Text.size() != 1 || Text[0] < '2' || Text[0] > '5') {
    throw EUsageError(Operation + " " + Text + ": K must be an integer from 2 to 5");
  }
  return static_cast<unsigned>(Text[0] - '0');
}

}  // namespace

TRequest ParseCommandLine(const std::vector<std::string>& Args) {
  TRequest Request;
  std::vector<std::string> Words;
  bool Options = true;
  for (const std::string& Arg : Args) {
    if (Options && Arg == "--") {
      Options = false;
    } else if (Options && (Arg == "--help" || Arg == "-h")) {
      Request.Help = true;
    } else if (Options && Arg == "--version") {
      Request.Version = true;
    } else if (Options && Arg.size() > 1 && Arg[0] == '-') {
      throw EUsageError("unknown option " + Arg);
    } else {
      Words.push_back(Arg);
    }
  }
  if (Request.Help || Request.Version) return Request;
  if (Words.size() < 2) throw EUsageError("INPUT and OUTPUT are required");
  Request.Input = Words[0];
  Request.Output = Words[1];
  for (size_t i = 2; i < Words.size(); ++i) {
    const std::string& Word = Words[i];
    if (Word == "reverse") {
      Request.Operations.push_back({TOperation::TKind::Reverse});
    } else if (Word == "speed-up") {
      Request.Operations.push_back({TOperation::TKind::SpeedUp, ParseFactor(Word, Words, i)});
    } else if (Word == "slow-down") {
      Request.Operations.push_back({TOperation::TKind::SlowDown, ParseFactor(Word, Words, i)});
    } else {
      throw EUsageError("unknown operation " + Word);
    }
  }
  return Request;
}
