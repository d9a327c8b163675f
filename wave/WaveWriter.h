// Writing a PCM WAVE file: a plain 44-byte header, or RF64 when the data does not fit the 32-bit
// sizes; then the samples in order; then the commit that puts the file in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/AudioFormat.h"
#include "wave/FileUtils.h"

class IProgressSink;

class TWaveWriter {
 public:
  // Writes the header of DataSize sample bytes of Format. A format the header cannot hold
  // truly is refused before the file system is touched. Mode StandardOutput writes standard
  // output instead.
  TWaveWriter(const std::string& FileName, const TSoundFormat& Format, uint64_t DataSize,
              TFileMode Mode = TFileMode::CreateReplacing);

  // A header for data whose size shows only at its end. A file's header gets the size at
  // Commit (and becomes RF64 then if the data needs it), standard output's too where it is a
  // file we can go back in; a pipe cannot go back, so it says "to the end of the stream" with
  // the 0xFFFFFFFF sizes that readers of pipes know.
  TWaveWriter(const std::string& FileName, const TSoundFormat& Format, TFileMode Mode);

  void Write(const uint8_t* Bytes, size_t Count);
  // Makes the file durable and puts it in place of the old one; the header's size must have
  // been written exactly.
  void Commit(IProgressSink& Sink);

  // The largest data chunk a plain WAVE file holds, its pad byte counted in the 32-bit RIFF
  // size; larger ones are written as RF64.
  static constexpr uint64_t MaxPlainDataSize = 0xFFFFFFFFull - 37;

 private:
  void WriteHeader(uint64_t Size, bool Rf64);
  // The written data moved up to make room for the ds64 chunk of a header that turns RF64.
  void MakeRoomForDs64();

  TFile Stream;
  TSoundFormat Layout;
  bool SizeKnown = true;
  uint64_t DataSize;
  uint64_t Written = 0;
};
