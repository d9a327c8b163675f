// Zero-filled buffers for whole sounds. A large one asks the system for huge pages, since the
// first touch of hundreds of megabytes in 4 KiB pages costs more than the work done on them,
// and is filled in steps with the pump running between them, so the window stays live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IProgressSink;

std::vector<uint8_t> NewSampleBuffer(size_t Size, IProgressSink& Sink);
