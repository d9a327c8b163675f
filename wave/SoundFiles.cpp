#include "wave/SoundFiles.h"

#include <string_view>

#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

namespace {

// The first bytes a reader looks at to claim a file: a RIFF header's 12.
constexpr size_t HeadBytes = 12;

bool IsWave(std::string_view Head) {
  const std::string_view Id = Head.substr(0, 4);
  return Id == "RIFF" || Id == "RF64" || Id == "BW64";
}

std::unique_ptr<ISoundReader> OpenWave(TReadStream&& Stream, IProgressSink* Pump) {
  return std::make_unique<TWaveReader>(std::move(Stream), Pump);
}

struct TReaderType {
  bool (*Claims)(std::string_view Head);
  std::unique_ptr<ISoundReader> (*Open)(TReadStream&& Stream, IProgressSink* Pump);
};

// Asked in this order. The first also reads what none claims, and says why it is refused.
constexpr TReaderType ReaderTypes[] = {{IsWave, OpenWave}};

}  // namespace

std::unique_ptr<ISoundReader> OpenSoundFile(const std::string& Name, TInput Input,
                                            IProgressSink* Pump) {
  TReadStream Stream(Name, Input);
  char Bytes[HeadBytes] = {};
  const size_t Have = Stream.Available(HeadBytes);
  if (Have > 0) {
    Stream.ReadBuffer(Bytes, Have);
    Stream.SetPosition(0);  // a pipe's first bytes are still in its read-ahead
  }
  const std::string_view Head(Bytes, Have);
  for (const TReaderType& Type : ReaderTypes) {
    if (Type.Claims(Head)) return Type.Open(std::move(Stream), Pump);
  }
  return ReaderTypes[0].Open(std::move(Stream), Pump);
}

TFileType FileTypeForName(const std::string&) {
  return TFileType::Wave;
}

std::unique_ptr<ISoundWriter> CreateSoundFile(const std::string& Name, const TSoundFormat& Format,
                                              std::optional<uint64_t> DataSize, TOutput Output,
                                              std::optional<TFileType> Type) {
  switch (Type.value_or(FileTypeForName(Name))) {
    case TFileType::Wave:
      return std::make_unique<TWaveWriter>(Name, Format, DataSize, Output);
  }
  return nullptr;
}
