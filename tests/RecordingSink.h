// A progress sink that remembers what the gauge was told and how often the pump ran.
#pragma once

#include <vector>

#include "sound/Progress.h"

struct TRecordingSink final : IProgressSink {
  std::vector<int> Shown;
  int Pumps = 0;
  void SetProgress(int Percent) override { Shown.push_back(Percent); }
  void ProcessMessages() override { ++Pumps; }
};
