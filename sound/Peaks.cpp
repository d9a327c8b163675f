/*
 * Finds the lowest and highest sample of each channel over runs of interleaved frames.
 * MergeRangePeaks widens the TPeak entries it is given, trying an AVX2 path for integer samples on
 * x86-64 and otherwise using portable loops built per width and small channel count. ColumnPeaks
 * scans each display column's frames directly. TPeakSummary::Make instead stores one peak per
 * channel for each block of frames, split over threads and stoppable through Stop. Columns then
 * joins whole stored blocks with direct scans at column edges, and Mirrored fits a summary to the
 * reversed sound by turning its blocks around and recomputing Phase.
 */
#include "sound/Peaks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <thread>

#include "sound/Processor.h"
#include "sound/SampleCodec.h"
#include "sound/Transfer.h"

namespace NPeaks {

namespace {

// One loop per width, and per channel count where it is small, so the compiler keeps the
// running peaks in registers.
template <unsigned W, unsigned FixedChannels>
void PortableLoop(const uint8_t* p, uint64_t Count, unsigned Channels, TPeak* Into) {
  const unsigned C = FixedChannels != 0 ? FixedChannels : Channels;
  // The running peaks start from Into's entries, so earlier ranges stay merged, and are written
  // back once after the last frame.
  if constexpr (FixedChannels != 0) {
    int32_t Lo[FixedChannels], Hi[FixedChannels];
    for (unsigned ch = 0; ch < C; ++ch) Lo[ch] = Into[ch].Min, Hi[ch] = Into[ch].Max;
    for (uint64_t f = 0; f < Count; ++f) {
      for (unsigned ch = 0; ch < C; ++ch, p += W) {
        const int32_t v = TSampleCodec<W>::Load(p);
        Lo[ch] = std::min(Lo[ch], v);
        Hi[ch] = std::max(Hi[ch], v);
      }
    }
    for (unsigned ch = 0; ch < C; ++ch) Into[ch].Min = Lo[ch], Into[ch].Max = Hi[ch];
  } else {
    // Any other channel count updates Into on each sample, with the count known only at run time.
    for (uint64_t f = 0; f < Count; ++f) {
      for (unsigned ch = 0; ch < C; ++ch, p += W) {
        const int32_t v = TSampleCodec<W>::Load(p);
        Into[ch].Min = std::min(Into[ch].Min, v);
        Into[ch].Max = std::max(Into[ch].Max, v);
      }
    }
  }
}

template <unsigned W>
void PortableWidth(const uint8_t* p, uint64_t Count, unsigned Channels, TPeak* Into) {
  // Only one and two channels get loops built for their count; any other count shares the general
  // loop.
  switch (Channels) {
    case 1:
      return PortableLoop<W, 1>(p, Count, 1, Into);
    case 2:
      return PortableLoop<W, 2>(p, Count, 2, Into);
    default:
      return PortableLoop<W, 0>(p, Count, Channels, Into);
  }
}

// A floating-point peak as a 32-bit one: +-1.0 is full scale, beyond it clips.
template <class T>
int32_t FloatPeak(T v) {
  // Full scale 1.0 becomes 2^31, one past the int32 maximum, hence the clamp: 0.5 gives 1073741824
  // and -1.0 gives exactly the int32 minimum.
  const double Scaled = double(v) * 2147483648.0;
  if (Scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (Scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Scaled);
}

// The peaks in the samples' own type, a NaN as 0 (so it cannot stop a comparison), turned into
// 32-bit ones once at the end, as the scaling keeps the order. Stride is the frame's samples.
template <class T, unsigned FixedChannels>
void FloatLoop(const uint8_t* p, uint64_t Count, unsigned Channels, TPeak* Into) {
  // A fixed count handles all channels in one pass over the frames; otherwise N is 1, and the loop
  // below walks the frames once per channel.
  constexpr unsigned N = FixedChannels != 0 ? FixedChannels : 1;
  const unsigned C = FixedChannels != 0 ? FixedChannels : Channels;
  for (unsigned First = 0; First < C; First += N) {
    T Lo[N], Hi[N];
    for (unsigned ch = 0; ch < N; ++ch) {
      Lo[ch] = std::numeric_limits<T>::infinity();
      Hi[ch] = -std::numeric_limits<T>::infinity();
    }
    // q points at channel First's sample in frame 0 and advances one whole frame, C samples, per
    // step.
    const uint8_t* q = p + First * sizeof(T);
    for (uint64_t f = 0; f < Count; ++f, q += C * sizeof(T)) {
      for (unsigned ch = 0; ch < N; ++ch) {
        T v;
        std::memcpy(&v, q + ch * sizeof(T), sizeof v);
        // Only a NaN compares unequal to itself.
        v = v == v ? v : T(0);
        Lo[ch] = std::min(Lo[ch], v);
        Hi[ch] = std::max(Hi[ch], v);
      }
    }
    // With no frames Lo is still +inf and Hi -inf, which FloatPeak would turn into an inverted
    // peak of the two extremes.
    if (Count == 0) return;
    for (unsigned ch = 0; ch < N; ++ch) {
      Into[First + ch].Merge(TPeak{FloatPeak(Lo[ch]), FloatPeak(Hi[ch])});
    }
  }
}

template <class T>
void FloatWidth(const uint8_t* p, uint64_t Count, unsigned Channels, TPeak* Into) {
  switch (Channels) {
    case 1:
      return FloatLoop<T, 1>(p, Count, 1, Into);
    case 2:
      return FloatLoop<T, 2>(p, Count, 2, Into);
    default:
      return FloatLoop<T, 0>(p, Count, Channels, Into);
  }
}

}  // namespace

void PortableMergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels,
                             unsigned Width, TPeak* Into, TSampleType Type) {
  // Float widths other than 4 and 8, and integer widths outside 1 to 4, leave Into unchanged.
  if (Type == TSampleType::Float) {
    if (Width == 4) return FloatWidth<float>(Frames, Count, Channels, Into);
    if (Width == 8) return FloatWidth<double>(Frames, Count, Channels, Into);
    return;
  }
  switch (Width) {
    case 1:
      return PortableWidth<1>(Frames, Count, Channels, Into);
    case 2:
      return PortableWidth<2>(Frames, Count, Channels, Into);
    case 3:
      return PortableWidth<3>(Frames, Count, Channels, Into);
    case 4:
      return PortableWidth<4>(Frames, Count, Channels, Into);
    default:
      return;
  }
}

}  // namespace NPeaks

void MergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels, unsigned Width,
                     TPeak* Into, TSampleType Type) {
#if defined(__x86_64__)
  // The AVX2 routine may decline a case by returning false, and the portable loops then do the
  // work.
  if (Type == TSampleType::Integer && ProcessorHasAvx2() &&
      NPeaks::Avx2MergeRangePeaks(Frames, Count, Channels, Width, Into))
    return;
#endif
  NPeaks::PortableMergeRangePeaks(Frames, Count, Channels, Width, Into, Type);
}

uint64_t PeakFrames(const TSoundData& Sound) {
  const unsigned Width = BytesPerSample(Sound);
  // The widths accepted match those PortableMergeRangePeaks handles; a zero result means no frames
  // are scanned.
  const bool Readable = Sound.IsFloat() ? Width == 4 || Width == 8 : Width >= 1 && Width <= 4;
  if (Sound.Channels == 0 || !Readable) return 0;
  return FrameCount(Sound);
}

double PeakFullScale(const TSoundFormat& Format) {
  // FloatPeak maps float samples onto 2^31, the same full scale as 32-bit integers; an integer
  // width W gives 2^(8W-1), for example 32768 for two bytes.
  if (Format.IsFloat()) return 2147483648.0;
  return static_cast<double>(uint64_t{1} << (8 * Format.BytesPerSample() - 1));
}

namespace {

// Column by column over frames [First, First + Frames), each from Range(Begin, End, Into) over
// its frames.
template <class TRange>
std::vector<TPeak> EachColumn(uint64_t Frames, unsigned Channels, unsigned Columns, TRange&& Range,
                              uint64_t First = 0) {
  // One peak per channel per column, column c starting at c x Channels.
  std::vector<TPeak> Peaks(size_t{Columns} * Channels);
  if (Frames == 0) return Peaks;
  for (unsigned c = 0; c < Columns; ++c) {
    // The column spans [ColumnBegin(c), ColumnBegin(c + 1)) offset by First; a column whose span
    // is empty is not scanned.
    const uint64_t Begin = First + ColumnBegin(c, Columns, Frames);
    const uint64_t End = First + ColumnBegin(c + 1, Columns, Frames);
    if (Begin < End) Range(Begin, End, Peaks.data() + size_t{c} * Channels);
  }
  return Peaks;
}

}  // namespace

std::vector<TPeak> ColumnPeaks(const TSoundData& Sound, unsigned Columns) {
  const uint64_t Frames = PeakFrames(Sound);
  const unsigned Width = BytesPerSample(Sound), C = Sound.Channels;
  const uint8_t* Data = Sound.Data.data();
  const uint64_t Step = FrameSize(Sound);
  return EachColumn(Frames, C, Columns, [&](uint64_t Begin, uint64_t End, TPeak* Into) {
    MergeRangePeaks(Data + Begin * Step, End - Begin, C, Width, Into, Sound.SampleType);
  });
}

std::optional<TPeakSummary> TPeakSummary::Make(const TSoundData& Sound, unsigned Threads,
                                               const std::atomic<bool>* Stop) {
  TPeakSummary Summary;
  Summary.Frames = PeakFrames(Sound);
  Summary.Channels = Sound.Channels;
  if (Summary.Frames == 0) return Summary;
  const unsigned Width = BytesPerSample(Sound), C = Sound.Channels;
  const uint64_t Step = FrameSize(Sound);
  // The block is a power of two of at least 256 frames, aiming at about 8192 bytes: two-byte
  // stereo (Step 4) gives 2048 frames, and Step 24 gives 8192 / 24 = 341, rounded up to 512.
  const uint64_t BlockFrames = Summary.BlockFrames =
      std::bit_ceil(std::max<uint64_t>(256, 8192 / Step));
  // Count rounds up, so the last block may be partial; End below is clamped to Frames for it.
  const uint64_t Count = (Summary.Frames + BlockFrames - 1) / BlockFrames;
  Summary.Blocks.resize(Count * C);
  // Blocks between two looks at Stop: a transfer block of samples.
  const uint64_t Batch = std::max<uint64_t>(1, TransferBlockBytes / (BlockFrames * Step));
  // Stopped is shared by all the threads, so once any of them sees Stop the others quit at their
  // next batch.
  std::atomic<bool> Stopped = false;
  const auto Part = [&](uint64_t First, uint64_t Last) {
    for (uint64_t b = First; b < Last; b += Batch) {
      if ((Stop && Stop->load(std::memory_order_relaxed)) || Stopped.load()) {
        Stopped = true;
        return;
      }
      for (uint64_t i = b; i < std::min(Last, b + Batch); ++i) {
        const uint64_t Begin = i * BlockFrames;
        const uint64_t End = std::min(Summary.Frames, Begin + BlockFrames);
        MergeRangePeaks(Sound.Data.data() + Begin * Step, End - Begin, C, Width,
                        Summary.Blocks.data() + i * C, Sound.SampleType);
      }
    }
  };
  // Another thread is worth starting only for a sound of some megabytes.
  Threads = static_cast<unsigned>(
      std::clamp<uint64_t>(Sound.Data.size() >> 22, 1, std::max(1u, Threads)));
  // The clamp above allows one thread per whole 4 MiB of samples, and a request of 0 threads
  // counts as 1.
  std::vector<std::thread> Helpers;
  for (unsigned t = 1; t < Threads; ++t) {
    // Helper t takes blocks [Count x t / Threads, Count x (t + 1) / Threads) and the calling
    // thread takes slice 0, so each block is written by exactly one thread.
    Helpers.emplace_back(Part, Count * t / Threads, Count * (t + 1) / Threads);
  }
  Part(0, Count / Threads);
  for (auto& Helper : Helpers) Helper.join();
  // A stopped summary is missing blocks, so none is returned.
  if (Stopped) return std::nullopt;
  return Summary;
}

std::vector<TPeak> TPeakSummary::Columns(const TSoundData& Sound, unsigned Columns) const {
  return this->Columns(Sound, Columns, 0, Frames);
}

std::vector<TPeak> TPeakSummary::Columns(const TSoundData& Sound, unsigned Columns, uint64_t First,
                                         uint64_t Count, bool Snapped) const {
  // Both values are clamped to the summarised frames, so a range past the end gives short or empty
  // columns.
  First = std::min(First, Frames);
  Count = std::min(Count, Frames - First);
  const unsigned Width = BytesPerSample(Sound), C = Channels;
  const uint8_t* Data = Sound.Data.data();
  const uint64_t Step = FrameSize(Sound);
  const auto Direct = [&](uint64_t Begin, uint64_t End, TPeak* Into) {
    if (Begin < End)
      MergeRangePeaks(Data + Begin * Step, End - Begin, C, Width, Into, Sound.SampleType);
  };
  const uint64_t BlockCount = C == 0 ? 0 : Blocks.size() / C;
  // Snapping only pays off when a column spans at least 8 blocks: moving its edges to the nearest
  // block boundary then shifts them by at most half a block, under a sixteenth of the column.
  Snapped = Snapped && Columns != 0 && Count / Columns >= 8 * BlockFrames;
  return EachColumn(
      Count, C, Columns,
      [&](uint64_t Begin, uint64_t End, TPeak* Into) {
        if (Snapped) {
          // Frame x lies in block (x + Phase) / BlockFrames; adding half a block rounds each edge
          // to the nearest boundary.
          const uint64_t From = (Begin + Phase + BlockFrames / 2) / BlockFrames;
          const uint64_t To = std::min(BlockCount, (End + Phase + BlockFrames / 2) / BlockFrames);
          for (uint64_t b = From; b < To; ++b) {
            for (unsigned ch = 0; ch < C; ++ch) Into[ch].Merge(Blocks[b * C + ch]);
          }
          return;
        }
        // The whole blocks inside the column from the summary, the frames at its edges directly.
        const uint64_t First = (Begin + Phase + BlockFrames - 1) / BlockFrames;
        const uint64_t Last = (End + Phase) / BlockFrames;
        // When no whole block fits inside the column, the column is scanned directly.
        if (First >= Last) return Direct(Begin, End, Into);
        Direct(Begin, First * BlockFrames - Phase, Into);
        for (uint64_t b = First; b < Last; ++b) {
          for (unsigned ch = 0; ch < C; ++ch) Into[ch].Merge(Blocks[b * C + ch]);
        }
        Direct(Last * BlockFrames - Phase, End, Into);
      },
      First);
}

TPeakSummary TPeakSummary::Mirrored() const {
  TPeakSummary Back = *this;
  const uint64_t Count = Channels == 0 ? 0 : Blocks.size() / Channels;
  for (uint64_t b = 0; b < Count; ++b) {
    // Block b of the copy takes the peaks of block Count - 1 - b.
    std::copy_n(Blocks.begin() + static_cast<std::ptrdiff_t>((Count - 1 - b) * Channels), Channels,
                Back.Blocks.begin() + static_cast<std::ptrdiff_t>(b * Channels));
  }
  // Block b's frames [bB - P, (b + 1)B - P) become [N - (b + 1)B + P, N - bB + P), which is
  // block Count - 1 - b of the phase Count x B - P - N.
  Back.Phase = Count == 0 ? 0 : Count * BlockFrames - Phase - Frames;
  return Back;
}

bool TPeakSummary::Fits(const TSoundData& Sound) const {
  // Only the frame and channel counts are compared, not the samples.
  return Frames == PeakFrames(Sound) && Channels == Sound.Channels;
}
