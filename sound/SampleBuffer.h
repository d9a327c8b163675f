// Buffers for whole sounds, left unfilled: whoever asks for one writes every byte, in a loop
// that shows its progress, and that is where fresh memory is first touched. A large one asks
// the system for huge pages, since the first touch of hundreds of megabytes in 4 KiB pages
// costs more than the work done on them.
#pragma once

#include <cstddef>

#include "sound/AudioFormat.h"

TSampleBytes NewSampleBuffer(size_t Size);
