// How much memory the program may take: what the system has free, and what a memory cgroup
// (v2 memory.max, v1 memory.limit_in_bytes, for the program's cgroup and every one above it)
// leaves it. Fresh pages are taken only when first written, so an allocation that the system
// grants may still get the program killed once it is filled: the figures are asked first.
#pragma once

#include <cstdint>
#include <string>

struct TMemoryFigures {
  // All the program could ever hold: the machine's memory, or a smaller limit of its cgroups.
  uint64_t Total = 0;
  // What it can take now without the kernel having to kill anyone: MemAvailable, or less when
  // a cgroup's limit is nearer (its usage less what the kernel can reclaim of it at once).
  uint64_t Available = 0;
};

// Root is where /proc and /sys are found ("" in the program; a folder of such files in tests).
TMemoryFigures MemoryFigures(const std::string& Root = {});

// Memory a command leaves to the window, the system's libraries and the picture of the sound,
// beyond the buffers it asks for.
inline constexpr uint64_t MemoryReserve = uint64_t{64} << 20;

// Raises TOutOfMemory with both figures when Size bytes do not fit what is available now,
// less the reserve; a request that fits passes.
void CheckMemoryFor(uint64_t Size, const std::string& Root = {});
