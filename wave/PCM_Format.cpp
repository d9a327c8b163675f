#include "wave/PCM_Format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "sound/Progress.h"
#include "sound/SampleBuffer.h"

namespace {

// Sample bytes move in blocks of at most this many, split further where the gauge changes.
constexpr uint64_t TransferBlock = 256 * 1024;

[[noreturn]] void Refuse(const std::string& Message) {
  throw std::runtime_error(Message);
}

// A chunk id as the user may read it: unprintable bytes become "?".
std::string Printable(const std::string& Id) {
  std::string s = Id;
  for (char& c : s) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return s;
}

const char* FormatName(unsigned Tag) {
  switch (Tag) {
    case 0x0000:
      return "неизвестный формат";
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return "IEEE float, отсчёты с плавающей точкой";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "µ-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0050:
      return "MPEG";
    case 0x0055:
      return "MPEG Layer 3";
    case 0x2000:
      return "AC-3";
    default:
      return "сжатый или особый формат";
  }
}

std::string Hex4(unsigned Value) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%04X", Value & 0xFFFFu);
  return s;
}

constexpr unsigned PcmTag = 1;
constexpr unsigned ExtensibleTag = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_* = {tag}-0000-0010-8000-00AA00389B71; the first 4 bytes hold the tag.
constexpr std::array<uint8_t, 12> SubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const char* const OnlyPcm = "; открываются только файлы PCM с целыми отсчётами";

// The size limit is checked before the file system is touched.
const std::string& Writable(const std::string& FileName, const TSoundData& Sound) {
  CheckWaveDataSize(Sound.Data.size());
  return FileName;
}

}  // namespace

TPCMFile TPCMFile::CreateFromFile(const std::string& FileName) {
  return TPCMFile(FileName);
}

TPCMFile::TPCMFile(const std::string& FileName) : TAudioFile(FileName, TFileMode::OpenRead) {
  const uint64_t FileSize = Size();
  if (FileSize < 12) {
    Refuse("Файл слишком короткий для файла WAVE: " + std::to_string(FileSize) + " байт");
  }
  ReadString(RiffId, 4);
  RiffSize = ReadUInt32();  // not trusted: writers often get it wrong; the file's length counts
  ReadString(WaveId, 4);
  if (RiffId == "RIFX") Refuse("Файлы RIFX (WAVE с обратным порядком байтов) не поддерживаются");
  if (RiffId == "RF64" || RiffId == "BW64") {
    Refuse("Файлы " + RiffId + " (WAVE с 64-битными размерами) не поддерживаются");
  }
  if (RiffId != "RIFF") {
    Refuse("Файл не является файлом WAVE: он начинается с «" + Printable(RiffId) +
           "» вместо «RIFF»");
  }
  if (WaveId != "WAVE") {
    Refuse("Файл RIFF не является файлом WAVE: его тип «" + Printable(WaveId) + "» вместо «WAVE»");
  }

  // Walk the chunks up to "data"; everything else before it is skipped, everything after it
  // ignored. Each step moves on by at least 8 bytes, so the walk ends at the file's end.
  std::string Id;
  while (Position() + 8 <= FileSize) {
    ReadString(Id, 4);
    const uint32_t ChunkSize = ReadUInt32();
    const uint64_t Body = Position();
    if (Id == "data") {
      if (FmtId.empty()) Refuse("Блок данных «data» стоит в файле раньше блока формата «fmt »");
      // Checked before anything is allocated: a short file cannot make us reserve gigabytes.
      if (ChunkSize > FileSize - Body) Refuse("Stream read error");
      DataId = Id;
      DataPos = Body;
      DataSize = ChunkSize;
      return;
    }
    if (Id == "fmt " && FmtId.empty()) {
      FmtId = Id;
      FmtSize = ChunkSize;
      ReadFormat(ChunkSize);
    } else if (!FmtId.empty()) {
      ExtraId = Id;
      ExtraPos = Body;
      ExtraSize = ChunkSize;
    }
    SetPosition(Body + ChunkSize + (ChunkSize & 1u));  // odd bodies carry a pad byte
  }
  if (FmtId.empty()) Refuse("В файле WAVE нет блока формата «fmt »");
  Refuse("В файле WAVE нет блока данных «data»");
}

void TPCMFile::ReadFormat(uint32_t Size) {
  if (Size < 16) {
    Refuse("Блок формата «fmt » слишком короткий: " + std::to_string(Size) +
           " байт вместо не менее 16");
  }
  FormatTag = ReadUInt16();
  Channels = ReadUInt16();
  SampleRate = ReadUInt32();
  ByteRate = ReadUInt32();
  BlockAlign = ReadUInt16();
  BitsPerSample = ReadUInt16();

  const std::string Tag = "FormatTag = " + std::to_string(FormatTag) + " (" + Hex4(FormatTag);
  if (FormatTag == ExtensibleTag) {
    if (Size < 40) {
      Refuse("Формат не поддерживается: " + Tag +
             ", WAVE_FORMAT_EXTENSIBLE), но блок «fmt » короче 40 байт и не называет подформат");
    }
    uint8_t Extension[24];  // cbSize, valid bits, channel mask, sub-format GUID
    ReadBuffer(Extension, sizeof Extension);
    const uint8_t* Guid = Extension + 8;
    const unsigned SubTag = Guid[0] | Guid[1] << 8 | Guid[2] << 16 | unsigned{Guid[3]} << 24;
    const bool Standard = std::equal(SubFormatTail.begin(), SubFormatTail.end(), Guid + 4);
    if (!Standard || SubTag != PcmTag) {
      char Text[40];
      std::snprintf(Text, sizeof Text,
                    "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid[3],
                    Guid[2], Guid[1], Guid[0], Guid[5], Guid[4], Guid[7], Guid[6], Guid[8], Guid[9],
                    Guid[10], Guid[11], Guid[12], Guid[13], Guid[14], Guid[15]);
      const std::string Name =
          Standard && SubTag <= 0xFFFF ? FormatName(SubTag) : "неизвестный подформат";
      Refuse("Формат не поддерживается: " + Tag + ", WAVE_FORMAT_EXTENSIBLE) с подформатом " +
             Text + " (" + Name + ")" + OnlyPcm);
    }
  } else if (FormatTag != PcmTag) {
    Refuse("Формат не поддерживается: " + Tag + ", " + FormatName(FormatTag) + ")" + OnlyPcm);
  }
  if (Channels == 0) Refuse("Число каналов Channels = 0: в файле нет ни одного канала");
  if (BitsPerSample < 8 || BitsPerSample > 32) {
    Refuse("Разрядность BitsPerSample = " + std::to_string(BitsPerSample) +
           " не поддерживается: открываются отсчёты от 8 до 32 бит");
  }
}

void TPCMFile::ReadSound(TSoundData& Sound, IProgressSink& Gauge) {
  // Everything is read aside first, so a failure leaves Sound exactly as it was.
  TSampleBytes Data = NewSampleBuffer(DataSize, Gauge);
  SetPosition(DataPos);
  TProgressCounter Counter(Gauge, DataSize);
  Counter.Loop(0, DataSize, 0, TransferBlock,
               [&](uint64_t Begin, uint64_t End) { ReadBuffer(Data.data() + Begin, End - Begin); });
  Sound.Data = std::move(Data);
  Sound.Channels = Channels;
  Sound.SampleRate = SampleRate;
  Sound.BitsPerSample = BitsPerSample;
}

void TPCMFile::CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                               IProgressSink& Gauge) {
  TPCMFile File(FileName, Sound, Gauge);
}

TPCMFile::TPCMFile(const std::string& FileName, const TSoundData& Sound, IProgressSink& Gauge)
    : TAudioFile(Writable(FileName, Sound), TFileMode::CreateReplacing) {
  const auto Length = static_cast<uint32_t>(Sound.Data.size());
  RiffId = "RIFF";
  RiffSize = Length + 36;
  WaveId = "WAVE";
  FmtId = "fmt ";
  FmtSize = 16;
  FormatTag = PcmTag;
  Channels = Sound.Channels;
  SampleRate = Sound.SampleRate;
  BitsPerSample = Sound.BitsPerSample;
  BlockAlign = static_cast<uint16_t>((BitsPerSample / 8 + (BitsPerSample % 8 ? 1 : 0)) * Channels);
  ByteRate = SampleRate * BlockAlign;
  DataId = "data";
  DataSize = Length;

  WriteString(RiffId, 4);
  WriteUInt32(RiffSize);
  WriteString(WaveId, 4);
  WriteString(FmtId, 4);
  WriteUInt32(FmtSize);
  WriteUInt16(FormatTag);
  WriteUInt16(Channels);
  WriteUInt32(SampleRate);
  WriteUInt32(ByteRate);
  WriteUInt16(BlockAlign);
  WriteUInt16(BitsPerSample);
  WriteString(DataId, 4);
  WriteUInt32(DataSize);
  DataPos = Position();

  TProgressCounter Counter(Gauge, Length);
  Counter.Loop(0, Length, 0, TransferBlock, [&](uint64_t Begin, uint64_t End) {
    WriteBuffer(Sound.Data.data() + Begin, End - Begin);
  });
  Commit(Gauge);
}
