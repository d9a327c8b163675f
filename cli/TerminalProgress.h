// The batch program's progress sink: a bar on standard error when that is a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "sound/Progress.h"

class TTerminalProgress final : public IProgressSink {
 public:
  explicit TTerminalProgress(bool Visible) : Visible(Visible) {}

  // Starts a new bar for the named step; the previous one is finished. A step whose total is
  // not known shows the bytes done (SetBytes) in place of the bar.
  void Begin(const std::string& Step, bool TotalKnown = true);
  void End();

  void SetProgress(int Percent) override;
  void SetBytes(uint64_t Done);
  void ProcessMessages() override {}

 private:
  void Draw();

  bool Visible;
  bool Open = false;
  bool TotalKnown = true;
  std::string Step;
  int Percent = 0;
  uint64_t Done = 0;
};
