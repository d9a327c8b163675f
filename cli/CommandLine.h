// The batch program's command line: sonoflex-cli INPUT OUTPUT [OPERATION ...].
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct TOperation {
  enum class TKind { Reverse, SpeedUp, SlowDown };
  TKind Kind;
  unsigned Factor = 0;  // 2..5 for SpeedUp and SlowDown
};

struct TRequest {
  bool Help = false;
  bool Version = false;
  std::string Input;
  std::string Output;
  std::vector<TOperation> Operations;
};

// A command line that does not say what to do; its message says what is wrong.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TRequest ParseCommandLine(const std::vector<std::string>& Args);

extern const char* const UsageText;
extern const char* const VersionText;
