#include "sound/SampleBuffer.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "sound/Errors.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

TSampleBytes NewSampleBuffer(size_t Size) {
  TSampleBytes Buffer;
  try {
    Buffer = TSampleBytes::Unfilled(Size);
  } catch (const std::bad_alloc&) {
    Raise(errors::TOutOfMemory{Size});
  } catch (const std::length_error&) {
    Raise(errors::TOutOfMemory{Size});
  }
#ifdef __linux__
  constexpr uintptr_t Huge = uintptr_t{2} << 20;
  if (Size >= 4 * Huge) {
    // Only the whole 2 MiB pages inside the buffer, so nothing beyond it is ever mapped.
    const auto Start = reinterpret_cast<uintptr_t>(Buffer.data());
    const uintptr_t Begin = (Start + Huge - 1) & ~(Huge - 1), End = (Start + Size) & ~(Huge - 1);
    if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
  }
#endif
  return Buffer;
}
