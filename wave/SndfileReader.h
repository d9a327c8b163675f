// Reading every format libsndfile decodes that our own WAVE reader does not (FLAC, Ogg Vorbis
// and Opus, MP3, AIFF, CAF, W64, the compressed WAVE encodings, ...), through its virtual I/O
// over our own stream, so that a file and a pipe read alike. Integer samples keep their width,
// floating-point ones stay floating point, the lossy decoders give 32-bit floats, and the other
// compressed encodings (µ-law, A-law, ADPCM, GSM) 16-bit integers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"
#include "wave/ReadStream.h"
#include "wave/SoundReader.h"
#include "wave/Spool.h"

class IProgressSink;

class TSndfileReader final : public ISoundReader {
 public:
  // Opens the sound at the start of Stream; Claimed names the format the first bytes showed, for
  // the messages of a file the library does not take. A pipe is spooled first: most containers
  // are walked out of order when they open (Ogg's length is its last page). Pump, when given,
  // keeps the window live while a pipe is spooled or an Ogg file's pages are walked.
  TSndfileReader(TReadStream&& Stream, std::string Claimed, IProgressSink* Pump = nullptr);
  ~TSndfileReader() override;
  TSndfileReader(const TSndfileReader&) = delete;
  TSndfileReader& operator=(const TSndfileReader&) = delete;

  TSoundFormat Format() const override { return SoundFormat; }
  // False where the container does not say how long the sound is (an MP3 without a Xing or VBRI
  // header only estimates it): the sound then runs to the end of what decodes.
  bool LengthKnown() const override { return Known; }
  uint64_t FrameCount() const override { return Known ? Frames : 0; }
  std::vector<uint8_t> Tail() override { return {}; }
  size_t TailSize() const override { return 0; }
  // True only where a seek lands on the very frame asked for: uncompressed samples, µ-law and
  // A-law, and FLAC; the lossy decoders and ADPCM are read front to back.
  bool RandomAccess() const override { return Exact; }

  void ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) override;
  uint64_t ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override;
  void ReadSound(TSoundData& Sound, IProgressSink& Gauge) override;
  TSoundTags Tags() const override { return SoundTags; }

  const std::string& Name() const override { return Stream.Name(); }
  bool SameFile(int Fd) const override { return Stream.SameFile(Fd); }
  // The format as the messages name it ("FLAC", "Ogg Vorbis", "MP3", ...).
  const std::string& FormatName() const { return Kind; }

  struct TState;

 private:
  TByteStream& Data() { return Spool ? static_cast<TByteStream&>(*Spool) : Stream; }
  // Up to Count frames from where the decoder stands into Out; fewer only where it ends.
  uint64_t Decode(uint64_t Count, uint8_t* Out);
  void MoveTo(uint64_t First);
  [[noreturn]] void EndsEarly(uint64_t Frames);

  TReadStream Stream;
  std::optional<TSpool> Spool;
  std::unique_ptr<TState> State;
  std::string Kind;
  TSoundFormat SoundFormat;
  TSoundTags SoundTags;
  uint64_t Frames = 0;
  uint64_t Position = 0;  // the frame the decoder stands at
  bool Known = true;
  bool Exact = false;
};

// Whether libsndfile takes Head (the first bytes of a file) as the start of a sound it reads;
// for bytes that none of our own rules claims. Says the format's name, or nothing.
std::optional<std::string> SndfileRecognises(const uint8_t* Head, size_t Size);
