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
// cores map while either is free. Small buffers, and systems that cannot map ahead, are left
// to the writer's own first touch. The writer's results are the same either way.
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
    for (size_t b = Next.load(std::memory_order_relaxed); b < Needed;) {
      if (Next.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) Map(b++);
    }
  }

 private:
  static constexpr size_t BlockBytes = size_t{2} << 20;

  size_t BlockOf(size_t Offset) const { return (Offset + Lead) / BlockBytes; }
  void Map(size_t Block);

  uint8_t* Begin = nullptr;
  size_t Size = 0;
  size_t PageBytes = 0;
  size_t Lead = 0;                  // bytes between the block boundary below Begin and Begin
  size_t Blocks = 0;                // 0 when nothing is mapped ahead
  std::atomic<size_t> Next{0};      // the first block that no one has taken yet
  std::atomic<bool> Failed{false};  // the system refused: the writer's first touch does it all
  std::thread Helper;
};
