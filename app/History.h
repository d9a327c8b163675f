// The transforms done since the sound was opened, so that they can be taken back and done
// again. A step keeps only what its transform cannot give back by itself: a reverse is undone
// by a reverse and a slow-down by the speed-up of the same factor, exactly, so only a speed-up
// keeps the sound it was made from (and a slow-down the bytes of a trailing partial frame,
// which it drops).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sound/AudioFormat.h"
#include "transform/Operations.h"

struct THistoryStep {
  const TOperationInfo* Operation = nullptr;
  TFactor Factor = 0;  // the factor it was done with, if it takes one
  TSampleBytes Kept;   // what undoing it needs beyond the rows' transforms, as its row says
};

class THistory {
 public:
  // Keeps at most MaxSteps steps, and of those only the newest whose kept bytes together fit
  // Budget.
  explicit THistory(uint64_t Budget = DefaultBudget(), size_t MaxSteps = 100)
      : Budget(Budget), MaxSteps(MaxSteps) {}

  // A quarter of the machine's memory, and 2 GiB at most.
  static uint64_t DefaultBudget();

  bool CanUndo() const { return !Done.empty(); }
  bool CanRedo() const { return !Undone.empty(); }
  size_t UndoSteps() const { return Done.size(); }
  uint64_t KeptBytes() const { return Kept; }

  // A new transform: what was taken back can no longer be done again.
  void Add(THistoryStep Step);
  // The step an undo takes back; it stays in the history until Undid is called, so a failed
  // undo loses nothing.
  THistoryStep& NextUndo() { return Done.back(); }
  // The step was taken back: it can be done again, and needs nothing kept for that.
  void Undid();
  // The step a redo does again, and that it did, with what undoing it needs again.
  const THistoryStep& NextRedo() const { return Undone.back(); }
  void Redid(TSampleBytes KeptAgain);
  void Clear();

 private:
  // Drops the oldest steps until the kept bytes fit the budget and the steps their number.
  void Trim();

  uint64_t Budget;
  size_t MaxSteps;
  std::deque<THistoryStep> Done;     // oldest first
  std::vector<THistoryStep> Undone;  // the last one taken back at the end
  uint64_t Kept = 0;
};
