// Samples of every type as floating-point numbers with full scale at +-1.0, and back: the one
// conversion between a sound's own samples and what libraries that compute in floating point
// (resamplers, time stretchers, encoders) take and give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/AudioFormat.h"

// Count samples of Format from In (its little-endian bytes) into Out. An integer sample of a
// W-byte container is divided by 2^(8W - 1), 8-bit ones after taking 128 off; floating-point
// ones are taken as they are (64-bit ones rounded to nearest when Out is float). Exact in double
// for every integer width, and in float up to 24 bits.
void ToFloating(const TSoundFormat& Format, const uint8_t* In, size_t Count, float* Out);
void ToFloating(const TSoundFormat& Format, const uint8_t* In, size_t Count, double* Out);

// The inverse: Count values from In into Out as samples of Format. Integers are scaled back,
// rounded to nearest (ties to even) and clipped to their range; a NaN gives 0. Floating-point
// samples are stored as they are, non-finite ones too. Says how many samples were clipped or
// were NaN, which an integer cannot hold.
uint64_t FromFloating(const TSoundFormat& Format, const float* In, size_t Count, uint8_t* Out);
uint64_t FromFloating(const TSoundFormat& Format, const double* In, size_t Count, uint8_t* Out);
