// Writing a WAVE file: integer PCM with a plain 44-byte header, IEEE float (format tag 3) with a
// "fact" chunk, or RF64 when the data does not fit the 32-bit sizes; then the samples in order;
// then the commit that puts the file in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/AudioFormat.h"
#include "wave/OutputStream.h"
#include "wave/SoundWriter.h"

class IProgressSink;

class TWaveWriter final : public ISoundWriter {
 public:
  // Writes the header of DataSize sample bytes of Format to Stream. Without a DataSize, the
  // size shows only at the data's end: a file's header gets it at Commit (and becomes RF64
  // then if the data needs it), standard output's too where it is a file we can go back in; a
  // pipe cannot go back, so it says "to the end of the stream" with the 0xFFFFFFFF sizes that
  // readers of pipes know.
  TWaveWriter(std::unique_ptr<TOutputStream> Stream, const TSoundFormat& Format,
              std::optional<uint64_t> DataSize);
  // The same for the file FileName, or standard output. A format the header cannot hold truly
  // is refused before the file system is touched.
  TWaveWriter(const std::string& FileName, const TSoundFormat& Format,
              std::optional<uint64_t> DataSize, TOutput Output = TOutput::ReplaceFile);

  // Refuses a format whose fields a header cannot hold truly.
  static void CheckFormat(const TSoundFormat& Format);

  void Write(const uint8_t* Bytes, size_t Count) override;
  // Makes the file durable and puts it in place of the old one; the header's size must have
  // been written exactly.
  void Commit(IProgressSink& Sink) override;

  // The largest data chunk a plain WAVE file holds, its pad byte counted in the 32-bit RIFF
  // size; larger ones are written as RF64.
  // Integer samples; a float header is 14 bytes longer, and so leaves 14 fewer.
  static constexpr uint64_t MaxPlainDataSize = 0xFFFFFFFFull - 37;

 private:
  // The "ds64" chunk an RF64 header adds.
  static constexpr uint64_t Ds64Bytes = 36;
  // Where the samples begin.
  uint64_t HeaderBytes(bool Rf64) const;
  uint64_t MaxPlain() const { return MaxPlainDataSize - (HeaderBytes(false) - 44); }
  void WriteHeader(uint64_t Size, bool Rf64);
  // The written data moved up to make room for the ds64 chunk of a header that turns RF64.
  void MakeRoomForDs64();

  std::unique_ptr<TOutputStream> Stream;
  TSoundFormat Layout;
  bool SizeKnown = true;
  uint64_t DataSize;
  uint64_t Written = 0;
};
