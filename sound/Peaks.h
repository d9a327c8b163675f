// The numbers behind a picture of a sound's waveform: for each column of pixels and each channel,
// the least and the greatest sample of the column's frames, read from the held bytes in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sound/AudioFormat.h"

// The least and greatest sample of some frames of one channel, as GetSample reads them (8-bit
// samples centred on 0); floating-point samples scaled from +-1.0 to the 32-bit range, clipped
// there (infinities too), a NaN taken as 0. A range of no frames has Min above Max.
struct TPeak {
  int32_t Min = std::numeric_limits<int32_t>::max();
  int32_t Max = std::numeric_limits<int32_t>::min();

  bool Empty() const { return Min > Max; }
  void Merge(const TPeak& Other) {
    if (Other.Min < Min) Min = Other.Min;
    if (Other.Max > Max) Max = Other.Max;
  }
  friend bool operator==(const TPeak&, const TPeak&) = default;
};

// Whole frames of Sound, and 0 for a format no frame can be read in (no channels, or an integer
// sample wider than 4 bytes): such a sound shows as silence, not as an error.
uint64_t PeakFrames(const TSoundData& Sound);

// The peak value of a full-scale sample of Format: 2^(8 x width - 1) for integers, 2^31 for
// floating-point samples (whose peaks are 32-bit).
double PeakFullScale(const TSoundFormat& Format);

// Column c of Columns over Frames frames holds frames [ColumnBegin(c), ColumnBegin(c + 1)), so
// every frame lies in exactly one column. With fewer frames than columns, a column holds one
// frame or none: frame f is in the first column c with ColumnBegin(c + 1) > f. Columns are
// pixels (fewer than 2^16) and frames bytes in memory (fewer than 2^48): the product fits.
constexpr uint64_t ColumnBegin(uint64_t Column, uint64_t Columns, uint64_t Frames) {
  return Column * Frames / Columns;
}

// Per column and channel: element c x Channels + ch. Columns x Channels elements, all empty when
// Sound has no frames.
std::vector<TPeak> ColumnPeaks(const TSoundData& Sound, unsigned Columns);

// A summary of a sound, per block of BlockFrames frames, from which the columns of any width come
// at a small cost: a resize of the picture reads only the frames of blocks that two columns share.
// It holds no pointer to the sound; Columns must be given the same, unchanged sound.
class TPeakSummary {
 public:
  // Reads the whole sound on Threads threads (this one among them). Gives nothing when Stop
  // becomes true meanwhile; it is looked at every few hundred kilobytes.
  static std::optional<TPeakSummary> Make(const TSoundData& Sound, unsigned Threads = 1,
                                          const std::atomic<bool>* Stop = nullptr);

  // What ColumnPeaks(Sound, Columns) gives, element for element.
  std::vector<TPeak> Columns(const TSoundData& Sound, unsigned Columns) const;
  // The same over frames [First, First + Count) of the sound alone, as ColumnBegin spreads those
  // Count frames over the columns: a zoomed picture costs what its columns hold in blocks, plus
  // the frames at their edges.
  // Snapped: where a column spans 8 blocks or more, its edges move to the nearest block
  // boundary and only the summary is read (every frame still in exactly one column, the columns'
  // widths off by less than an eighth): a picture of a large sound then reads no samples.
  std::vector<TPeak> Columns(const TSoundData& Sound, unsigned Columns, uint64_t First,
                             uint64_t Count, bool Snapped = false) const;

  // The summary of the same sound played backwards (whole frames swapped first with last), from
  // this one's blocks alone: a reverse needs no reading of the sound for its picture.
  TPeakSummary Mirrored() const;
  // Whether this summarises a sound of Sound's frames and channels.
  bool Fits(const TSoundData& Sound) const;

 private:
  uint64_t Frames = 0;
  unsigned Channels = 0;
  // Block b holds frames [b x BlockFrames - Phase, (b + 1) x BlockFrames - Phase), within the
  // sound: a mirrored summary's first block is the partial last one of the summary it came from.
  uint64_t Phase = 0;
  // Some 8 KB of samples a block: a block's own cost (sorting lanes into channels) stays small
  // beside its reading, and a column's edges read little.
  uint64_t BlockFrames = 256;
  std::vector<TPeak> Blocks;  // block b, channel ch: b x Channels + ch
};

// The inner loop: merges the peaks of Count frames at Frames (Channels samples of Width bytes
// each, of Type) into Into[0 .. Channels), in the fastest form this processor has for them.
void MergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels, unsigned Width,
                     TPeak* Into, TSampleType Type = TSampleType::Integer);

// Its forms, which give the same peaks. The portable one runs where AVX2 is missing or does not
// cover the channel count, and for the frames after the AVX2 one's last whole period; the tests
// compare the two.
namespace NPeaks {
void PortableMergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels,
                             unsigned Width, TPeak* Into, TSampleType Type = TSampleType::Integer);
#if defined(__x86_64__)
// Integer samples only. False when the form does not cover this many channels; then nothing is
// merged.
bool Avx2MergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels, unsigned Width,
                         TPeak* Into);
#endif
}  // namespace NPeaks
