// The batch program's command line: sonoflex-cli INPUT OUTPUT [--from T] [--to T] [OPERATION ...],
// and the language it speaks.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/ErrorText.h"
#include "sound/Errors.h"
#include "sound/Passage.h"
#include "transform/Operations.h"
#include "wave/SoundFiles.h"

// One operation of the chain: its row and the factor given, if it takes one.
struct TOperation {
  const TOperationInfo* Info;
  TFactor Factor = 0;
};

struct TRequest {
  bool Help = false;
  bool Version = false;
  std::string Input;   // "-": standard input
  std::string Output;  // "-": standard output
  // The type OUTPUT is written in: --type's, else the one its extension names (WAVE for none).
  TFileType Type = TFileType::Wave;
  std::optional<double> Quality;  // --quality, for a type that has one
  std::vector<TOperation> Operations;
  // The passage the operations change, from --from and --to as given; either left out: the
  // sound's start or end. Neither: the whole sound.
  std::optional<TTimePoint> From, To;
  std::string FromText, ToText;

  bool Passage() const { return From || To; }
};

// A command line that does not say what to do; its message says what is wrong.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TRequest ParseCommandLine(const std::vector<std::string>& Args, TLanguage Language);

// Russian when Russian comes before English among the user's languages: the list of LANGUAGE
// when it is set and not empty, else the first of LC_ALL, LC_MESSAGES and LANG that is. English
// otherwise. Null stands for a variable that is not set.
TLanguage MessageLanguage(const char* Languages, const char* LcAll, const char* LcMessages,
                          const char* Lang);

std::string UsageText(TLanguage Language);
extern const char* const VersionText;

// An error as the batch program prints it, on one line: the message, then the reason.
std::string ErrorLine(const TError& Error, TLanguage Language);

// The line that says the sound was resampled from From to the rate Type takes for it, naming
// Output ("-": standard output).
std::string ResampledLine(const std::string& Output, uint32_t From, TFileType Type,
                          TLanguage Language);

// The line that says how many samples were clipped to fit a type's samples.
std::string ClippedLine(uint64_t Clipped, TFileType Type, TLanguage Language);
