// What the processor the program runs on offers beyond the baseline it is built for, so that
// the inner loops can take faster paths where they may.
#pragma once

// True on an x86-64 processor with AVX2. Asked once: the answer cannot change while the
// program runs.
inline bool ProcessorHasAvx2() {
#if defined(__x86_64__)
  static const bool Avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return Avx2;
#else
  return false;
#endif
}
