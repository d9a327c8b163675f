// Buffers for whole sounds, left unfilled: whoever asks for one writes every byte, in a loop
// that shows its progress, and that is where fresh memory is first touched.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "sound/AudioFormat.h"

// Refuses (TOutOfMemory, with what is free) a size that does not fit the memory available.
TSampleBytes NewSampleBuffer(size_t Size);

// Has the system map the pages of a fresh buffer ahead of a writer that fills it front to back,
// on another core, so that the writer finds its memory ready: the first touch of fresh pages
// (the kernel zeroes each one, and under a hypervisor the host may have to supply it too) costs
// more than the writing. When the writer catches up, it maps the next pages itself, so both
// cores map while either is free. The helper begins with the writer's second block and keeps
// a bounded lead beyond what the writer has asked for, then waits: mapping holds the process's
// memory map, and beside it the window's own allocations run two to four times slower, so the
// writer's first event pump (the window's work after the file dialog, before the gauge first
// moves) and its later ones run without it. With one core there is no helper: the writer maps
// ahead alone, in whole blocks. Small buffers, and systems that cannot map ahead, are left to
// the writer's own first touch. The writer's results are the same either way.
class TPagesAhead {
 public:
  TPagesAhead(uint8_t* Begin, size_t Size);
  ~TPagesAhead();
  TPagesAhead(const TPagesAhead&) = delete;
  TPagesAhead& operator=(const TPagesAhead&) = delete;

  // The writer is about to write up to byte End of the buffer.
  void Reach(size_t End) {
    if (Blocks == 0) return;
    const size_t Needed = std::min(Blocks, BlockOf(End + BlockBytes - 1));
    if (Needed > 1 && Needed + LeadBlocks > Allowed.load(std::memory_order_relaxed)) {
      Allowed.store(Needed + LeadBlocks, std::memory_order_relaxed);
      Allowed.notify_one();  // a system call only when the helper waits
    }
    for (size_t b = Next.load(std::memory_order_relaxed); b < Needed;) {
      if (Next.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) Map(b++);
    }
  }

 private:
  static constexpr size_t BlockBytes = size_t{2} << 20;
  // The helper's lead beyond the writer's block: with less, a writer reading from the page cache
  // on two cores waited for the helper's wake-ups (a 300 MB open took 0.29 s with 2 blocks).
  static constexpr size_t LeadBlocks = 16;

  size_t BlockOf(size_t Offset) const { return (Offset + Lead) / BlockBytes; }
  void Map(size_t Block);

  uint8_t* Begin = nullptr;
  size_t Size = 0;
  size_t PageBytes = 0;
  size_t Lead = 0;                  // bytes between the block boundary below Begin and Begin
  size_t Blocks = 0;                // 0 when nothing is mapped ahead
  std::atomic<size_t> Next{0};      // the first block that no one has taken yet
  std::atomic<size_t> Allowed{0};   // the helper maps only blocks below it
  std::atomic<bool> Failed{false};  // the system refused: the writer's first touch does it all
  std::thread Helper;
};
