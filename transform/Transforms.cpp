#include "transform/Transforms.h"

#include <cstring>

#include "sound/Errors.h"
#include "sound/SampleBuffer.h"
#include "sound/SampleCodec.h"
#include "transform/Interpolation.h"

namespace {

// Steps between two progress reports at most, so the pump runs often however slow a step is.
constexpr uint64_t Chunk = 16384;

void CheckFactor(unsigned K) {
  if (K < 2 || K > 5) {
    Raise({.Kind = TErrorKind::BadFactor, .Value = K});
  }
}

// Calls Body.template operator()<Width>() for the sound's sample width.
template <class TBody>
void ForWidth(const TSoundData& Sound, TBody&& Body) {
  switch (BytesPerSample(Sound)) {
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

}  // namespace

void Reverse(TSoundData& Sound, IProgressSink& Progress) {
  const uint64_t F = FrameCount(Sound);
  const uint64_t Half = F / 2;
  if (Half == 0) return;
  const uint64_t Last = F - 1, Step = FrameSize(Sound);
  const unsigned Channels = Sound.Channels;
  TProgressCounter Counter(Progress, Channels * (Half - 1));
  ForWidth(Sound, [&]<unsigned W>() {
    for (unsigned c = 0; c < Channels; ++c) {
      uint8_t* const Base = Sound.Data.data() + c * W;
      Counter.Loop(0, Half, c * (Half - 1), Chunk, [&](uint64_t Begin, uint64_t End) {
        uint8_t* a = Base + Begin * Step;
        uint8_t* b = Base + (Last - Begin) * Step;
        for (uint64_t i = Begin; i < End; ++i, a += Step, b -= Step) {
          uint8_t t[W];
          std::memcpy(t, a, W);
          std::memcpy(a, b, W);
          std::memcpy(b, t, W);
        }
      });
    }
  });
}

uint64_t SpeedUpSize(const TSoundData& Sound, unsigned K) {
  const uint64_t F = FrameCount(Sound);
  CheckFactor(K);
  return F / K * FrameSize(Sound);
}

TSoundData SpeedUp(const TSoundData& Sound, unsigned K, IProgressSink& Progress) {
  const uint64_t Size = SpeedUpSize(Sound, K);
  const uint64_t Step = FrameSize(Sound), Count = Size / Step;
  const unsigned Channels = Sound.Channels;
  TSoundData Result{Sound.Channels, Sound.SampleRate, Sound.BitsPerSample,
                    NewSampleBuffer(Size, Progress)};
  if (Count == 0) return Result;
  TProgressCounter Counter(Progress, Channels * (Count - 1));
  ForWidth(Sound, [&]<unsigned W>() {
    for (unsigned c = 0; c < Channels; ++c) {
      const uint8_t* const From = Sound.Data.data() + c * W;
      uint8_t* const To = Result.Data.data() + c * W;
      Counter.Loop(0, Count, c * (Count - 1), Chunk, [&](uint64_t Begin, uint64_t End) {
        for (uint64_t f = Begin; f < End; ++f) std::memcpy(To + f * Step, From + f * K * Step, W);
      });
    }
  });
  return Result;
}

uint64_t SlowDownSize(const TSoundData& Sound, unsigned K) {
  const uint64_t F = FrameCount(Sound);
  CheckFactor(K);
  const uint64_t Size = F * K * FrameSize(Sound);
  CheckWaveDataSize(Size);
  return Size;
}

TSoundData SlowDown(const TSoundData& Sound, unsigned K, IProgressSink& Progress) {
  const uint64_t Size = SlowDownSize(Sound, K);
  const uint64_t Step = FrameSize(Sound), F = FrameCount(Sound);
  const unsigned Channels = Sound.Channels;
  TSoundData Result{Sound.Channels, Sound.SampleRate, Sound.BitsPerSample,
                    NewSampleBuffer(Size, Progress)};
  if (F == 0) return Result;
  const uint64_t Last = F - 1;
  TProgressCounter Counter(Progress, Channels * Last);
  ForWidth(Sound, [&]<unsigned W>() {
    using TCodec = TSampleCodec<W>;
    ForFactor(K, [&]<int KK>() {
      for (unsigned c = 0; c < Channels; ++c) {
        const uint8_t* const From = Sound.Data.data() + c * W;
        uint8_t* const To = Result.Data.data() + c * W;
        // Source frames f - 1 and f give result frames (f - 1) x K to f x K - 1.
        Counter.Loop(1, F, c * Last, Chunk, [&](uint64_t Begin, uint64_t End) {
          const uint8_t* s = From + (Begin - 1) * Step;
          uint8_t* d = To + (Begin - 1) * KK * Step;
          int64_t h = TCodec::Load(s);
          for (uint64_t f = Begin; f < End; ++f) {
            const int64_t g = h;
            s += Step;
            h = TCodec::Load(s);
            for (int l = 0; l < KK; ++l, d += Step) {
              TCodec::Store(d, static_cast<int32_t>(Interpolate<KK>(g, h - g, l)));
            }
          }
        });
        // The last frame holds for K frames rather than falling to silence.
        const uint8_t* s = From + Last * Step;
        uint8_t* d = To + Last * KK * Step;
        for (int l = 0; l < KK; ++l, d += Step) std::memcpy(d, s, W);
      }
    });
  });
  return Result;
}
