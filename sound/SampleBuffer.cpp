#include "sound/SampleBuffer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>

#include "sound/Errors.h"
#include "sound/Progress.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

std::vector<uint8_t> NewSampleBuffer(size_t Size, IProgressSink& Sink) {
  std::vector<uint8_t> Buffer;
  try {
    Buffer.reserve(Size);  // allocated, not yet touched
  } catch (const std::bad_alloc&) {
    Raise({.Kind = TErrorKind::OutOfMemory, .Size = Size});
  } catch (const std::length_error&) {
    Raise({.Kind = TErrorKind::OutOfMemory, .Size = Size});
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
  constexpr size_t Step = size_t{2} << 20;  // one huge page
  auto LastPump = std::chrono::steady_clock::now();
  while (Buffer.size() < Size) {
    Buffer.resize(std::min(Size, Buffer.size() + Step));  // within capacity: no reallocation
    if (std::chrono::steady_clock::now() - LastPump >= TProgressCounter::PumpInterval) {
      Sink.ProcessMessages();
      LastPump = std::chrono::steady_clock::now();
    }
  }
  return Buffer;
}
