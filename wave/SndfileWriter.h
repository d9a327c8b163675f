// Writing FLAC, Ogg Vorbis, Opus, MP3 and AIFF through libsndfile, onto our own output streams
// (a file that replaces its name only once complete, or standard output). The samples come as
// our own bytes and are converted where the format needs it, by rules that lose nothing a
// listener hears: FLAC holds integers of up to 24 bits, so wider integers and floating point
// are rounded to nearest 24-bit integers, and the samples that had to be clipped are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"
#include "wave/FileTypes.h"
#include "wave/OutputStream.h"
#include "wave/SoundWriter.h"

class TSpool;

class TSndfileWriter final : public ISoundWriter {
 public:
  // Begins a file of Type (not WAVE) named FileName, or standard output. A sound the type
  // cannot hold without resampling, and a type that needs seeking asked for a pipe, are
  // refused before anything is written.
  TSndfileWriter(const std::string& FileName, const TSoundFormat& Format, TFileType Type,
                 TOutput Output, const TWriteOptions& Options);
  ~TSndfileWriter() override;

  // Refuses, with the reason and the types that can hold it, a sound Type cannot hold as it
  // is. Path names the file for the message.
  static void CheckFormat(const std::string& Path, const TSoundFormat& Format, TFileType Type);
  // Whether Type can hold Format as it is (WAVE included).
  static bool Holds(const TSoundFormat& Format, TFileType Type);

  void Write(const uint8_t* Bytes, size_t Count) override;
  // Finishes the encoding and puts the file in place; the bytes of a last partial frame, which
  // these formats have no room for, are dropped.
  void Commit(IProgressSink& Sink) override;
  uint64_t Clipped() const override { return ClippedSamples; }

 private:
  uint64_t BlockFrames() const;
  void WriteFrames(const uint8_t* Bytes, uint64_t Frames);
  // The library's verdict on the last call, with a failure of our stream first.
  void Check(bool Succeeded);

  struct TVirtual;
  std::unique_ptr<TOutputStream> Stream;
  std::unique_ptr<TSpool> Held;  // an MP3 for a pipe, whole before it is sent
  std::unique_ptr<TVirtual> Io;
  void* File = nullptr;  // SNDFILE*, kept out of this header
  TSoundFormat Layout;
  TFileType Type;
  int Conversion = 0;
  // The frames of a block not yet whole: libsndfile is always given whole blocks, since the
  // Vorbis encoder's output follows how its input was cut, and the window and the batch program
  // cut theirs differently.
  std::vector<uint8_t> Pending;
  uint64_t ClippedSamples = 0;
};
