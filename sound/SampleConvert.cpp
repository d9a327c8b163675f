/*
 * Converts between stored samples and floating-point values: integer samples of 1 to 4 bytes scale
 * by 2^(8 x width - 1) to [-1, 1), and float samples of 4 or 8 bytes are cast. To and From choose
 * the loop once per call from the format's float flag and width, so each inner loop is fixed to
 * one width through TSampleCodec. FromFloating gives the count of samples it had to clip.
 */
#include "sound/SampleConvert.h"

#include <cmath>
#include <cstring>

#include "sound/SampleCodec.h"

namespace {

template <unsigned Width, class T>
void IntegersTo(const uint8_t* In, size_t Count, T* Out) {
  // For width 2 the scale is 1/32768: -32768 becomes -1.0 and 32767 becomes about 0.99997.
  constexpr T Scale = T(1) / T(uint64_t{1} << (8 * Width - 1));
  for (size_t i = 0; i < Count; ++i) Out[i] = T(TSampleCodec<Width>::Load(In + i * Width)) * Scale;
}

template <class TStored, class T>
void FloatsTo(const uint8_t* In, size_t Count, T* Out) {
  for (size_t i = 0; i < Count; ++i) {
    TStored v;
    std::memcpy(&v, In + i * sizeof(TStored), sizeof v);
    Out[i] = static_cast<T>(v);
  }
}

template <unsigned Width, class T>
uint64_t IntegersFrom(const T* In, size_t Count, uint8_t* Out) {
  constexpr double Full = double(uint64_t{1} << (8 * Width - 1));
  uint64_t Clipped = 0;
  for (size_t i = 0; i < Count; ++i) {
    // nearbyint rounds in the current rounding mode, which by default is to nearest with ties to
    // even.
    const double v = std::nearbyint(double(In[i]) * Full);
    int32_t Sample;
    // For width 1 Full is 128: 1.0 gives 128, which is clipped to 127, while -1.0 gives -128 and
    // is kept. Infinities fail at these two checks. A NaN fails both comparisons, so it reaches
    // the isnan test and is stored as 0, counted as clipped.
    if (v >= Full) {
      Sample = static_cast<int32_t>(Full - 1);
      ++Clipped;
    } else if (v < -Full) {
      Sample = static_cast<int32_t>(-Full);
      ++Clipped;
    } else if (std::isnan(v)) {
      Sample = 0;
      ++Clipped;
    } else {
      Sample = static_cast<int32_t>(v);
    }
    TSampleCodec<Width>::Store(Out + i * Width, Sample);
  }
  return Clipped;
}

template <class TStored, class T>
void FloatsFrom(const T* In, size_t Count, uint8_t* Out) {
  for (size_t i = 0; i < Count; ++i) {
    const auto v = static_cast<TStored>(In[i]);
    std::memcpy(Out + i * sizeof(TStored), &v, sizeof v);
  }
}

template <class T>
void To(const TSoundFormat& Format, const uint8_t* In, size_t Count, T* Out) {
  if (Format.IsFloat()) {
    if (Format.BytesPerSample() == 8) return FloatsTo<double>(In, Count, Out);
    return FloatsTo<float>(In, Count, Out);
  }
  switch (Format.BytesPerSample()) {
    case 1:
      return IntegersTo<1>(In, Count, Out);
    case 2:
      return IntegersTo<2>(In, Count, Out);
    case 3:
      return IntegersTo<3>(In, Count, Out);
    default:
      return IntegersTo<4>(In, Count, Out);
  }
}

template <class T>
uint64_t From(const TSoundFormat& Format, const T* In, size_t Count, uint8_t* Out) {
  if (Format.IsFloat()) {
    if (Format.BytesPerSample() == 8)
      FloatsFrom<double>(In, Count, Out);
    else
      FloatsFrom<float>(In, Count, Out);
    // Float formats store any value, even out of range or NaN, so nothing counts as clipped.
    return 0;
  }
  switch (Format.BytesPerSample()) {
    case 1:
      return IntegersFrom<1>(In, Count, Out);
    case 2:
      return IntegersFrom<2>(In, Count, Out);
    case 3:
      return IntegersFrom<3>(In, Count, Out);
    default:
      return IntegersFrom<4>(In, Count, Out);
  }
}

}  // namespace

void ToFloating(const TSoundFormat& Format, const uint8_t* In, size_t Count, float* Out) {
  To(Format, In, Count, Out);
}
void ToFloating(const TSoundFormat& Format, const uint8_t* In, size_t Count, double* Out) {
  To(Format, In, Count, Out);
}
uint64_t FromFloating(const TSoundFormat& Format, const float* In, size_t Count, uint8_t* Out) {
  return From(Format, In, Count, Out);
}
uint64_t FromFloating(const TSoundFormat& Format, const double* In, size_t Count, uint8_t* Out) {
  return From(Format, In, Count, Out);
}
