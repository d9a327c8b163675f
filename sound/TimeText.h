// A time in a sound as people read it, the same in every language: h:mm:ss.mmm, and m:ss.mmm
// under an hour.
#pragma once

#include <cstdint>
#include <string>

// The time of frame Frame at Rate frames a second, its milliseconds cut, not rounded: the text
// of a frame never names a time that frame has not reached. Rate 0 reads as 0:00.000.
std::string TimeText(uint64_t Frame, uint32_t Rate);
// The same without the milliseconds when they are 0 and WholeSeconds says the reader wants none
// (a ruler's labels at steps of whole seconds).
std::string TimeText(uint64_t Frame, uint32_t Rate, bool WholeSeconds);
