// The transforms done since the sound was opened, so that they can be taken back and done
// again. A step keeps only what its transform cannot give back by itself: a reverse is undone
// by a reverse and a slow-down by the speed-up of the same factor, exactly, so only a speed-up
// keeps the sound it was made from (and a slow-down the bytes of a trailing partial frame,
// which it drops).
//
// The kept sounds stay in memory up to a budget; beyond it the oldest go to unnamed temporary
// files in $TMPDIR (else /tmp), written by a thread of their own after the command has
// returned, so that every step can still be undone and no command waits for the disk. Only a
// sound the disk has no room for is lost, with its step and every one before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"
#include "sound/Passage.h"
#include "transform/Operations.h"

class IProgressSink;

// A kept sound in a temporary file, or on its way there.
struct TSpooledBytes;

struct THistoryStep {
  const TOperationInfo* Operation = nullptr;
  TFactor Factor = 0;  // the factor it was done with, if it takes one
  TSampleBytes Kept;   // what undoing it needs beyond the rows' transforms, while in memory
  std::shared_ptr<TSpooledBytes> Spooled;  // or the same in a file
  // The frames it changed, as they were before it, and how many it made of them; none: the
  // whole sound.
  std::optional<TPassage> Passage;
  uint64_t PassageFrames = 0;
  // The held sound's states before and after it, as its holder numbers them.
  uint64_t Before = 0, After = 0;

  // The passage after the step; none when it was the whole sound or left no frame.
  std::optional<TPassage> PassageAfter() const {
    if (!Passage || PassageFrames == 0) return std::nullopt;
    return TPassage{Passage->First, PassageFrames};
  }
};

// Why steps were lost: the folder their sound was to go to, and the system's reason.
struct TLostSteps {
  std::string Folder;
  int SystemError = 0;
};

class THistory {
 public:
  // Keeps at most MaxSteps steps, and in memory only the newest whose kept bytes together fit
  // Budget.
  explicit THistory(uint64_t Budget = DefaultBudget(), size_t MaxSteps = 100);
  ~THistory();
  THistory(THistory&&) noexcept;
  THistory& operator=(THistory&&) noexcept;

  // A quarter of the memory the program may have (the machine's, or its cgroup's limit), and
  // 2 GiB at most.
  static uint64_t DefaultBudget();

  bool CanUndo() const { return !Done.empty(); }
  bool CanRedo() const { return !Undone.empty(); }
  size_t UndoSteps() const { return Done.size(); }
  // The kept bytes held in memory, and the steps whose kept bytes went to a file.
  uint64_t KeptBytes() const { return Kept; }
  size_t SpooledSteps() const;

  // A new transform: what was taken back can no longer be done again. False when a kept
  // sound found no room on the disk and steps were lost (Lost() says why).
  bool Add(THistoryStep Step);
  // The step an undo takes back; it stays in the history until Undid is called, so a failed
  // undo loses nothing.
  const THistoryStep& NextUndo() const { return Done.back(); }
  // Whether the next undo's kept sound was lost on its way to the disk (an error the space
  // set aside for it did not prevent); ForgetLost then drops it and every step before it.
  bool NextUndoLost() const;
  void ForgetLost();
  // What the next undo keeps, taken from memory or read from its file, the gauge showing the
  // read. Only a read can fail, and it leaves the step as it was.
  TSampleBytes TakeKept(IProgressSink& Gauge);
  // The step was taken back: it can be done again, and needs nothing kept for that.
  void Undid();
  // The step a redo does again, and that it did, with what undoing it needs again.
  const THistoryStep& NextRedo() const { return Undone.back(); }
  bool Redid(TSampleBytes KeptAgain);
  void Clear();

  // Sends every kept sound to the disk and waits, pump running, until memory holds none of
  // them: for a command that needs the memory they take.
  void MoveToDisk(IProgressSink& Pump);
  // Why steps were lost since the sound was opened, if they were.
  const std::optional<TLostSteps>& Lost() const { return LostSteps; }

 private:
  class TWriter;

  // Drops the oldest steps beyond their number, and sends the oldest kept sounds to the disk
  // until memory holds no more than Limit of them. False when some were lost.
  bool Trim(uint64_t Limit);
  // Sends step i's kept sound to a file; false when there is no room, having dropped it and
  // every step before it.
  bool Spool(size_t i);

  uint64_t Budget;
  size_t MaxSteps;
  std::deque<THistoryStep> Done;     // oldest first
  std::vector<THistoryStep> Undone;  // the last one taken back at the end
  uint64_t Kept = 0;
  std::optional<TLostSteps> LostSteps;
  std::unique_ptr<TWriter> Writer;  // started with the first file
};
