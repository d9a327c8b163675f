#include "app/History.h"

#include <unistd.h>

#include <algorithm>

uint64_t THistory::DefaultBudget() {
  constexpr uint64_t Most = uint64_t{2} << 30;
  const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  if (Pages <= 0 || PageSize <= 0) return Most / 4;
  return std::min(Most, static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize) / 4);
}

void THistory::Add(THistoryStep Step) {
  Undone.clear();
  Kept += Step.Kept.size();
  Done.push_back(std::move(Step));
  Trim();
}

void THistory::Undid() {
  THistoryStep Step = std::move(Done.back());
  Done.pop_back();
  Kept -= Step.Kept.size();
  Step.Kept = {};
  Undone.push_back(std::move(Step));
}

void THistory::Redid(TSampleBytes KeptAgain) {
  THistoryStep Step = std::move(Undone.back());
  Undone.pop_back();
  Step.Kept = std::move(KeptAgain);
  Kept += Step.Kept.size();
  Done.push_back(std::move(Step));
  Trim();
}

void THistory::Clear() {
  Done.clear();
  Undone.clear();
  Kept = 0;
}

void THistory::Trim() {
  // The oldest go first: the steps are taken back newest first, so the rest stay usable. A
  // newest step that alone exceeds the budget goes too, and the history starts again after it.
  while (!Done.empty() && (Kept > Budget || Done.size() > MaxSteps)) {
    Kept -= Done.front().Kept.size();
    Done.pop_front();
  }
}
