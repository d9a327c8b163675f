// What the reader and the writer of WAVE files agree on: the numbers in a header.
#pragma once

#include <cstdint>

namespace wave_layout {

// What a writer that cannot seek back puts where a size belongs (RF64's 32-bit fields always).
inline constexpr uint32_t UnknownSize = 0xFFFFFFFF;
// sox's own "unknown".
inline constexpr uint32_t SoxUnknownSize = 0x7FFFF000;

inline constexpr unsigned PcmTag = 1;
inline constexpr unsigned FloatTag = 3;  // IEEE 754 floating point
inline constexpr unsigned ExtensibleTag = 0xFFFE;

}  // namespace wave_layout
