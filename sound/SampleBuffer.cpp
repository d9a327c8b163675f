#include "sound/SampleBuffer.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "sound/Errors.h"
#include "sound/Memory.h"

#ifdef __linux__
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

TSampleBytes NewSampleBuffer(size_t Size) {
  // The system grants far more than it has and takes the pages only when they are written:
  // a buffer larger than the memory there is would get the program killed while it is filled,
  // with the user's sound in it. Refused here, it is a message.
  CheckMemoryFor(Size);
  // No huge pages asked for: under the hypervisor this runs on, a huge page comes from the
  // large free blocks that the host has taken back, and its first touch costs several times
  // that of small pages (slow-down 5 of 300 MB in the window: 1 to 5 s against 0.3 to 0.7 s).
  return AllocateOrRaise(Size, [Size] { return TSampleBytes::Unfilled(Size); });
}

TPagesAhead::TPagesAhead(uint8_t* Begin, size_t Size) : Begin(Begin), Size(Size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Below a few blocks a thread costs more than it saves.
  if (Size < 4 * BlockBytes) return;
  const long Page = sysconf(_SC_PAGESIZE);
  if (Page <= 0 || BlockBytes % size_t(Page) != 0) return;
  PageBytes = size_t(Page);
  Lead = reinterpret_cast<uintptr_t>(Begin) % BlockBytes;
  Blocks = BlockOf(Size - 1) + 1;
  // On one core a helper would only take turns with the writer, and with the window's events.
  cpu_set_t Cpus;
  if (sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 && CPU_COUNT(&Cpus) < 2) return;
  try {
    Helper = std::thread([this] {
      for (size_t b = Next.load(std::memory_order_relaxed); b < Blocks;) {
        // Nothing until the writer asks for its second block, then no further than its lead:
        // the writer, or the destructor, raises the limit and wakes the helper.
        if (const size_t Limit = Allowed.load(std::memory_order_relaxed); b >= Limit) {
          Allowed.wait(Limit, std::memory_order_relaxed);
          b = Next.load(std::memory_order_relaxed);
        } else if (Next.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) {
          Map(b++);
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the writer maps ahead alone, still in whole blocks.
  }
#endif
}

TPagesAhead::~TPagesAhead() {
  Next.store(Blocks, std::memory_order_relaxed);  // the helper stops after its block
  if (!Helper.joinable()) return;
  Allowed.store(SIZE_MAX, std::memory_order_relaxed);  // and wakes if it waits
  Allowed.notify_one();
  Helper.join();
}

void TPagesAhead::Map(size_t Block) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (Failed.load(std::memory_order_relaxed)) return;
  // Whole system pages only: madvise wants an aligned start, and a page that the buffer shares
  // with its neighbours is left to the writer.
  const size_t From = std::max<size_t>(Block * BlockBytes, Lead) - Lead;
  const size_t To = std::min(Size, (Block + 1) * BlockBytes - Lead);
  const uintptr_t Mask = ~uintptr_t{PageBytes - 1};
  const auto First = (reinterpret_cast<uintptr_t>(Begin) + From + PageBytes - 1) & Mask;
  const auto Last = (reinterpret_cast<uintptr_t>(Begin) + To) & Mask;
  if (Last > First &&
      madvise(reinterpret_cast<void*>(First), Last - First, MADV_POPULATE_WRITE) != 0) {
    // Not on this kernel, or no memory for it now: the writer's own touch will tell.
    Failed.store(true, std::memory_order_relaxed);
  }
#else
  (void)Block;
#endif
}
