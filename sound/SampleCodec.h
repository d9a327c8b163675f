// Sample encoding typed by width, shared by GetSample/SetSample and the transforms' inner
// loops, so that the fast loops give exactly the reference codec's bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The wide loads below copy little-endian file bytes straight into host integers.
static_assert(std::endian::native == std::endian::little);

template <unsigned Width>
struct TSampleCodec {
  static_assert(Width >= 1 && Width <= 4);

  static int32_t Load(const uint8_t* p) {
    if constexpr (Width == 1) {
      return int32_t{p[0]} - 128;
    } else if constexpr (Width == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<int16_t>(v);
    } else if constexpr (Width == 3) {
      const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      return static_cast<int32_t>(v << 8) >> 8;
    } else {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<int32_t>(v);
    }
  }

  static void Store(uint8_t* p, int32_t Value) {
    const auto v = static_cast<uint32_t>(Value);
    if constexpr (Width == 1) {
      p[0] = static_cast<uint8_t>(v + 128u);
    } else if constexpr (Width == 2) {
      const auto w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
    } else if constexpr (Width == 3) {
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
    } else {
      std::memcpy(p, &v, 4);
    }
  }
};
