#include "transform/Kernels.h"

#include <cstring>
#include <utility>

#include "sound/Processor.h"
#include "sound/SampleCodec.h"
#include "transform/Interpolation.h"

namespace {

// Calls Body.template operator()<N>() with N = Size for frames of up to 16 bytes, whose moves
// then compile to a few fixed-size loads and stores, and with N = 0 for larger frames.
template <size_t N = 16, class TBody>
void ForFrameSize(size_t Size, TBody&& Body) {
  if constexpr (N == 0) {
    Body.template operator()<0>();
  } else if (Size == N) {
    Body.template operator()<N>();
  } else {
    ForFrameSize<N - 1>(Size, Body);
  }
}

template <size_t N>
inline void CopyFrame(uint8_t* To, const uint8_t* From, size_t Size) {
  std::memcpy(To, From, N ? N : Size);
}

template <size_t Piece>
inline void SwapPiece(uint8_t* a, uint8_t* b) {
  uint8_t t[Piece];
  std::memcpy(t, a, Piece);
  std::memcpy(a, b, Piece);
  std::memcpy(b, t, Piece);
}

template <size_t N>
inline void SwapFrames(uint8_t* a, uint8_t* b, size_t Size) {
  if constexpr (N != 0) {
    SwapPiece<N>(a, b);
  } else {
    size_t i = 0;
    for (; i + 32 <= Size; i += 32) SwapPiece<32>(a + i, b + i);
    for (; i + 8 <= Size; i += 8) SwapPiece<8>(a + i, b + i);
    for (; i < Size; ++i) std::swap(a[i], b[i]);
  }
}

template <class TBody>
void ForWidth(unsigned Width, TBody&& Body) {
  switch (Width) {
    case 1:
      return Body.template operator()<1>();
    case 2:
      return Body.template operator()<2>();
    case 3:
      return Body.template operator()<3>();
    default:
      return Body.template operator()<4>();
  }
}

template <class TBody>
void ForFactor(unsigned K, TBody&& Body) {
  switch (K) {
    case 2:
      return Body.template operator()<2>();
    case 3:
      return Body.template operator()<3>();
    case 4:
      return Body.template operator()<4>();
    default:
      return Body.template operator()<5>();
  }
}

// C channels of W bytes, or Channels when C is 0. Step is the frame size, which only differs
// from C x W for widths past 4 bytes that no WAVE file we read has.
template <unsigned W, int K, unsigned C>
void InterpolateLoop(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned Channels,
                     size_t Step) {
  using TCodec = TSampleCodec<W>;
  const unsigned Cs = C != 0 ? C : Channels;
  for (uint64_t s = 0; s < Count; ++s, In += Step, Out += K * Step) {
    // The channels of a frame one after another, while the segment's K frames are in cache.
    for (unsigned c = 0; c < Cs; ++c) {
      const int64_t g = TCodec::Load(In + c * W), h = TCodec::Load(In + Step + c * W);
      uint8_t* d = Out + c * W;
      for (int l = 0; l < K; ++l, d += Step) {
        TCodec::Store(d, static_cast<int32_t>(Interpolate<K>(g, h - g, l)));
      }
    }
  }
}

// Floating-point samples of type T: frame 0 of a segment is its input frame, byte for byte (so a
// speed-up gives the sound back exactly, NaNs and negative zeros too), and frame l the line's
// point (h - g) / K x l + g, each step in double precision and the result rounded to T.
template <class T, int K, unsigned C>
void FloatLoop(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned Channels) {
  const unsigned Cs = C != 0 ? C : Channels;
  const size_t Step = size_t{Cs} * sizeof(T);
  for (uint64_t s = 0; s < Count; ++s, In += Step, Out += K * Step) {
    std::memcpy(Out, In, Step);
    for (unsigned c = 0; c < Cs; ++c) {
      T g, h;
      std::memcpy(&g, In + c * sizeof(T), sizeof g);
      std::memcpy(&h, In + Step + c * sizeof(T), sizeof h);
      const double G = g, Quotient = (double(h) - G) / K;
      uint8_t* d = Out + c * sizeof(T);
      for (int l = 1; l < K; ++l) {
        const T v = static_cast<T>(Quotient * l + G);
        std::memcpy(d + l * Step, &v, sizeof v);
      }
    }
  }
}

template <class T>
void FloatFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K, unsigned Channels) {
  ForFactor(K, [&]<int KK>() {
    switch (Channels) {
      case 1:
        return FloatLoop<T, KK, 1>(In, Out, Count, 1);
      case 2:
        return FloatLoop<T, KK, 2>(In, Out, Count, 2);
      default:
        return FloatLoop<T, KK, 0>(In, Out, Count, Channels);
    }
  });
}

}  // namespace

void SwapMirroredFrames(uint8_t* Frames, uint64_t Last, uint64_t Begin, uint64_t End,
                        size_t FrameSize) {
  if (Begin >= End) return;
  ForFrameSize(FrameSize, [&]<size_t N>() {
    const size_t Step = N != 0 ? N : FrameSize;
    uint8_t* a = Frames + Begin * Step;
    uint8_t* b = Frames + (Last - Begin) * Step;
    for (uint64_t i = Begin; i < End; ++i, a += Step, b -= Step) SwapFrames<N>(a, b, Step);
  });
}

namespace NKernels {

void PortableKeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                               size_t FrameSize) {
  ForFrameSize(FrameSize, [&]<size_t N>() {
    const size_t Step = N != 0 ? N : FrameSize, Stride = Step * K;
    // Local pointers: the byte stores could otherwise alias In and Out, held by reference.
    const uint8_t* i = In;
    uint8_t* o = Out;
    for (uint64_t f = 0; f < Count; ++f, i += Stride, o += Step) CopyFrame<N>(o, i, Step);
  });
}

void PortableInterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                               TSoundFormat Format) {
  if (Format.IsFloat()) {
    if (Format.BytesPerSample() == 8)
      return FloatFrames<double>(In, Out, Count, K, Format.Channels);
    return FloatFrames<float>(In, Out, Count, K, Format.Channels);
  }
  const size_t Step = Format.FrameBytes();
  ForWidth(Format.BytesPerSample(), [&]<unsigned W>() {
    ForFactor(K, [&]<int KK>() {
      switch (Format.Channels) {
        case 1:
          return InterpolateLoop<W, KK, 1>(In, Out, Count, 1, Step);
        case 2:
          return InterpolateLoop<W, KK, 2>(In, Out, Count, 2, Step);
        default:
          return InterpolateLoop<W, KK, 0>(In, Out, Count, Format.Channels, Step);
      }
    });
  });
}

}  // namespace NKernels

bool KernelIsaRuns(TKernelIsa Isa) {
  switch (Isa) {
    case TKernelIsa::Portable:
      return true;
    case TKernelIsa::Sse2:
#if defined(__x86_64__)
      return true;
#else
      return false;
#endif
    case TKernelIsa::Avx2:
      return ProcessorHasAvx2();
  }
  return false;
}

namespace {

TKernelIsa Fastest() {
  if (KernelIsaRuns(TKernelIsa::Avx2)) return TKernelIsa::Avx2;
  if (KernelIsaRuns(TKernelIsa::Sse2)) return TKernelIsa::Sse2;
  return TKernelIsa::Portable;
}

}  // namespace

void KeepEveryKthFrame(TKernelIsa Isa, const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       size_t FrameSize) {
  switch (Isa) {
    case TKernelIsa::Portable:
    case TKernelIsa::Sse2:
      return NKernels::PortableKeepEveryKthFrame(In, Out, Count, K, FrameSize);
    case TKernelIsa::Avx2:
#if defined(__x86_64__)
      return NKernels::Avx2KeepEveryKthFrame(In, Out, Count, K, FrameSize);
#else
      return NKernels::PortableKeepEveryKthFrame(In, Out, Count, K, FrameSize);
#endif
  }
}

void InterpolateFrames(TKernelIsa Isa, const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       TSoundFormat Format) {
  switch (Isa) {
    case TKernelIsa::Portable:
      return NKernels::PortableInterpolateFrames(In, Out, Count, K, Format);
    case TKernelIsa::Sse2:
#if defined(__x86_64__)
      return NKernels::Sse2InterpolateFrames(In, Out, Count, K, Format);
#else
      return NKernels::PortableInterpolateFrames(In, Out, Count, K, Format);
#endif
    case TKernelIsa::Avx2:
#if defined(__x86_64__)
      return NKernels::Avx2InterpolateFrames(In, Out, Count, K, Format);
#else
      return NKernels::PortableInterpolateFrames(In, Out, Count, K, Format);
#endif
  }
}

void KeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       size_t FrameSize) {
  KeepEveryKthFrame(Fastest(), In, Out, Count, K, FrameSize);
}

void InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       TSoundFormat Format) {
  InterpolateFrames(Fastest(), In, Out, Count, K, Format);
}

void HoldFrame(const uint8_t* In, uint8_t* Out, unsigned K, size_t FrameSize) {
  for (unsigned l = 0; l < K; ++l, Out += FrameSize) std::memcpy(Out, In, FrameSize);
}
