// The batch program's progress sink: a bar on standard error when that is a terminal.
#pragma once

#include <string>

#include "sound/Progress.h"

class TTerminalProgress final : public IProgressSink {
 public:
  explicit TTerminalProgress(bool Visible) : Visible(Visible) {}

  // Starts a new bar for the named step; the previous one is finished.
  void Begin(const std::string& Step);
  void End();

  void SetProgress(int Percent) override;
  void ProcessMessages() override {}

 private:
  void Draw();

  bool Visible;
  bool Open = false;
  std::string Step;
  int Percent = 0;
};
