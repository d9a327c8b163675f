// How much of a sound moves at once where a loop goes through it piece by piece.
#pragma once

#include <cstddef>

// Sample bytes a loop moves in one piece at most (a stage's block of frames, the peaks read
// between two looks at a stop, a file's read or write): the piece's own cost stays small beside
// its bytes, and the piece small beside the caches.
inline constexpr size_t TransferBlockBytes = size_t{256} << 10;
