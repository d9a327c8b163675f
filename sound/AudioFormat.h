// The sound record and its sample codec: one sound in memory, with its format and the sample
// bytes exactly as they stand in a WAVE data chunk (frames one after another, the channels of a
// frame interleaved, each sample a little-endian integer or IEEE float).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose value-less construction leaves the element as it is, so a vector can take
// fresh memory without touching it.
template <class T>
class TNoFillAllocator : public std::allocator<T> {
 public:
  template <class U>
  struct rebind {
    using other = TNoFillAllocator<U>;
  };
  TNoFillAllocator() = default;
  template <class U>
  TNoFillAllocator(const TNoFillAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* Place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(Place)) U;
  }
  template <class U, class... TArgs>
  void construct(U* Place, TArgs&&... Args) {
    ::new (static_cast<void*>(Place)) U(std::forward<TArgs>(Args)...);
  }
};

// Sample bytes. They behave as a std::vector<uint8_t> does (a new byte is 0), except those of
// Unfilled, which are left as the system gives them: the first touch of hundreds of megabytes
// of fresh memory is slow, and belongs in the loop that writes them and shows its progress.
class TSampleBytes : public std::vector<uint8_t, TNoFillAllocator<uint8_t>> {
  using TBase = std::vector<uint8_t, TNoFillAllocator<uint8_t>>;

 public:
  using TBase::TBase;
  TSampleBytes() = default;
  explicit TSampleBytes(size_type Size) : TBase(Size, 0) {}
  TSampleBytes(const std::vector<uint8_t>& Bytes) : TBase(Bytes.begin(), Bytes.end()) {}

  void resize(size_type Size) { TBase::resize(Size, 0); }
  void resize(size_type Size, uint8_t Value) { TBase::resize(Size, Value); }

  // Size bytes whose every one the caller must write before any is read.
  static TSampleBytes Unfilled(size_type Size) {
    TSampleBytes Bytes;
    Bytes.TBase::resize(Size);
    return Bytes;
  }
};

// How a sample's bytes are read: a little-endian integer (unsigned at 8 bits, as WAVE has it),
// or an IEEE 754 little-endian floating-point number of 32 or 64 bits, full scale at +-1.0.
enum class TSampleType : uint8_t { Integer, Float };

// What a sound's samples are: the one description of a format, from the file's header to the
// transforms' loops. Built from all its fields, so that none can be left out by mistake; the
// sample type is integer unless it is said.
struct TSoundFormat {
  constexpr TSoundFormat() = default;
  constexpr TSoundFormat(uint16_t Channels, uint32_t SampleRate, uint16_t BitsPerSample,
                         TSampleType SampleType = TSampleType::Integer)
      : Channels(Channels),
        SampleRate(SampleRate),
        BitsPerSample(BitsPerSample),
        SampleType(SampleType) {}

  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  TSampleType SampleType = TSampleType::Integer;

  constexpr bool IsFloat() const { return SampleType == TSampleType::Float; }
  friend constexpr bool operator==(const TSoundFormat&, const TSoundFormat&) = default;

  // Container size of one sample: BitsPerSample rounded up to whole bytes (12 bits take 2).
  constexpr unsigned BytesPerSample() const { return (BitsPerSample + 7u) / 8u; }
  constexpr size_t FrameBytes() const { return size_t{Channels} * BytesPerSample(); }
};

// A sound in memory: its format (Channels, SampleRate, BitsPerSample, as the format's own
// fields) and its sample bytes.
struct TSoundData : TSoundFormat {
  TSoundData() = default;
  TSoundData(uint16_t Channels, uint32_t SampleRate, uint16_t BitsPerSample, TSampleBytes Data = {})
      : TSoundFormat(Channels, SampleRate, BitsPerSample), Data(std::move(Data)) {}
  TSoundData(uint16_t Channels, uint32_t SampleRate, uint16_t BitsPerSample, TSampleType SampleType,
             TSampleBytes Data = {})
      : TSoundFormat(Channels, SampleRate, BitsPerSample, SampleType), Data(std::move(Data)) {}
  TSoundData(TSoundFormat Format, TSampleBytes Data)
      : TSoundFormat(Format), Data(std::move(Data)) {}

  TSampleBytes Data;

  constexpr const TSoundFormat& Format() const { return *this; }
};

constexpr unsigned BytesPerSample(const TSoundData& Sound) {
  return Sound.Format().BytesPerSample();
}

constexpr uint64_t FrameSize(const TSoundData& Sound) {
  return Sound.Format().FrameBytes();
}

// Whole frames of Format in Bytes bytes; a trailing partial frame does not count. The one rule
// for every holder of sample bytes. A format that was never loaded (no channels or no width)
// raises the errors the user knows from the floating-point form of this division: "Floating
// point division by zero", or "Invalid floating point operation" when Bytes is 0 as well (0 / 0).
uint64_t WholeFrames(TSoundFormat Format, uint64_t Bytes);

// Whole frames in Data, by that rule.
uint64_t FrameCount(const TSoundData& Sound);

constexpr uint64_t SamplePosition(const TSoundData& Sound, uint64_t Frame, unsigned Channel) {
  return Frame * FrameSize(Sound) + uint64_t{Channel} * BytesPerSample(Sound);
}

// Single-sample access by frame and channel, for integer widths of 1 to 4 bytes (SampleConvert.h
// reads and writes every type, floating point too). 8-bit samples are
// unsigned as WAVE stores them (the byte minus 128); wider ones are two's complement. Indices
// are not checked: Frame < FrameCount and Channel < Channels are the caller's to keep.
int32_t GetSample(uint64_t Frame, unsigned Channel, const TSoundData& Sound);

// Stores the low bytes of Value (plus 128 for 8-bit samples); the inverse of GetSample.
void SetSample(uint64_t Frame, unsigned Channel, TSoundData& Sound, int32_t Value);
