#include "sound/Errors.h"

#include "sound/AudioFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

std::string Format(const char* Pattern, auto... Args) {
  const int n = std::snprintf(nullptr, 0, Pattern, Args...);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(s.data(), s.size() + 1, Pattern, Args...);
  return s;
}

unsigned long long U(uint64_t v) {
  return v;
}

std::string Hex4(uint64_t Value) {
  return Format("0x%04X", static_cast<unsigned>(Value & 0xFFFFu));
}

const char* FormatName(uint64_t Tag, bool Ru) {
  switch (Tag) {
    case 0x0000:
      return Ru ? "неизвестный формат" : "unknown format";
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return Ru ? "IEEE float, отсчёты с плавающей точкой" : "IEEE float, floating-point samples";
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
      return Ru ? "сжатый или особый формат" : "a compressed or special format";
  }
}

// The fewest bytes a sample of Bits takes.
unsigned Least(unsigned Bits) {
  return TSoundFormat(1, 1, static_cast<uint16_t>(Bits)).BytesPerSample();
}

// "N байт" with the noun in the case Russian wants after N.
std::string Bytes(uint64_t n) {
  const uint64_t Tens = n % 100, Ones = n % 10;
  const bool Few = Ones >= 2 && Ones <= 4 && (Tens < 12 || Tens > 14);
  return std::to_string(n) + (Few ? " байта" : " байт");
}

// A chunk id as the user may read it: unprintable bytes become "?".
std::string Printable(const std::string& Id) {
  std::string s = Id;
  for (char& c : s) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return s;
}

// The messages the user has always seen, word for word; empty for every other kind.
std::string ClassicText(const TError& e) {
  switch (e.Kind) {
    case TErrorKind::CannotOpenFile:
      return "Cannot open file " + e.Path;
    case TErrorKind::CannotCreateFile:
      return "Cannot create file " + e.Path;
    case TErrorKind::StreamRead:
      return "Stream read error";
    case TErrorKind::StreamWrite:
      return "Stream write error";
    case TErrorKind::OutOfMemory:
      return "Out of memory";
    case TErrorKind::InvalidFloatingPointOperation:
      return "Invalid floating point operation";
    case TErrorKind::FloatingPointDivisionByZero:
      return "Floating point division by zero";
    case TErrorKind::FileTooShort:
    case TErrorKind::NotRiff:
    case TErrorKind::BigEndianRiff:
    case TErrorKind::NotWave:
    case TErrorKind::NoFormatChunk:
    case TErrorKind::DataBeforeFormat:
    case TErrorKind::NoDataChunk:
    case TErrorKind::FormatChunkTooShort:
    case TErrorKind::UnsupportedFormat:
    case TErrorKind::ExtensibleTooShort:
    case TErrorKind::UnsupportedSubFormat:
    case TErrorKind::NoChannels:
    case TErrorKind::UnsupportedBits:
    case TErrorKind::BadBlockAlign:
    case TErrorKind::ValidBitsPastContainer:
    case TErrorKind::ZeroSampleRate:
    case TErrorKind::FrameTooWide:
    case TErrorKind::ByteRateTooLarge:
    case TErrorKind::Ds64Missing:
    case TErrorKind::BadFactor:
    case TErrorKind::TooManyFrames:
    case TErrorKind::NoFileName:
    case TErrorKind::FramesOutOfRange:
    case TErrorKind::NoFrameSource:
      return {};
  }
  return {};
}

std::string Russian(const TError& e) {
  const std::string Tag = "FormatTag = " + std::to_string(e.Value) + " (" + Hex4(e.Value);
  const char* const OnlyPcm = "; открываются только файлы PCM с целыми отсчётами";
  switch (e.Kind) {
    case TErrorKind::FileTooShort:
      return "Файл слишком короткий для файла WAVE: " + Bytes(e.Size);
    case TErrorKind::NotRiff:
      return "Файл не является файлом WAVE: он начинается с «" + Printable(e.Chunk) +
             "» вместо «RIFF»";
    case TErrorKind::BigEndianRiff:
      return "Файлы RIFX (WAVE с обратным порядком байтов) не поддерживаются";
    case TErrorKind::NotWave:
      return "Файл RIFF не является файлом WAVE: его тип «" + Printable(e.Chunk) +
             "» вместо «WAVE»";
    case TErrorKind::NoFormatChunk:
      return "В файле WAVE нет блока формата «fmt »";
    case TErrorKind::DataBeforeFormat:
      return "Блок данных «data» стоит в файле раньше блока формата «fmt »";
    case TErrorKind::NoDataChunk:
      return "В файле WAVE нет блока данных «data»";
    case TErrorKind::FormatChunkTooShort:
      return "Блок формата «fmt » слишком короткий: " + Bytes(e.Size) + " вместо не менее 16";
    case TErrorKind::UnsupportedFormat:
      return "Формат не поддерживается: " + Tag + ", " + FormatName(e.Value, true) + ")" + OnlyPcm;
    case TErrorKind::ExtensibleTooShort:
      return "Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), но "
             "блок «fmt » короче 40 байт и не называет подформат";
    case TErrorKind::UnsupportedSubFormat:
      return "Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) с "
             "подформатом " +
             e.Text + " (" +
             (e.Known && e.Value <= 0xFFFF ? FormatName(e.Value, true) : "неизвестный подформат") +
             ")" + OnlyPcm;
    case TErrorKind::NoChannels:
      return "Число каналов Channels = 0: в файле нет ни одного канала";
    case TErrorKind::UnsupportedBits:
      return "Разрядность BitsPerSample = " + std::to_string(e.Value) +
             " не поддерживается: открываются отсчёты от 8 до 32 бит";
    case TErrorKind::BadBlockAlign:
      return Format(
          "Размер кадра BlockAlign = %llu не подходит к Channels = %u и BitsPerSample = %u: "
          "ожидается Channels × %u…4 байт",
          U(e.Value), e.Channels, e.Bits, Least(e.Bits));
    case TErrorKind::ValidBitsPastContainer:
      return Format(
          "Значащих бит wValidBitsPerSample = %llu больше, чем вмещает отсчёт BitsPerSample = %u",
          U(e.Value), e.Bits);
    case TErrorKind::ZeroSampleRate:
      return "Частота дискретизации SampleRate = 0";
    case TErrorKind::FrameTooWide:
      return Format(
          "Кадр из Channels = %u отсчётов по BitsPerSample = %u бит занимает %llu байт, а поле "
          "BlockAlign вмещает не более 65535",
          e.Channels, e.Bits, U(e.Value));
    case TErrorKind::ByteRateTooLarge:
      return Format(
          "Поток SampleRate × BlockAlign = %llu байт в секунду не помещается в 32-битное поле "
          "ByteRate",
          U(e.Value));
    case TErrorKind::Ds64Missing:
      return "В файле " + Printable(e.Chunk) + " нет блока «ds64» с 64-битными размерами";
    case TErrorKind::BadFactor:
      return "Множитель " + std::to_string(e.Value) + " вне пределов от 2 до 5";
    case TErrorKind::TooManyFrames:
      return Format("Звук слишком велик: %llu кадров по %llu байт, замедленные в %u раз",
                    U(e.Value), U(e.Size), e.Bits);
    case TErrorKind::NoFileName:
      return "Не указано имя файла";
    case TErrorKind::FramesOutOfRange:
      return Format("Кадры с %llu по %llu вне звука из %llu кадров", U(e.Value),
                    U(e.Value + e.Size), U(e.Present));
    case TErrorKind::NoFrameSource:
      return "Нет источника кадров";
    case TErrorKind::CannotOpenFile:
      return "Не удаётся открыть файл " + e.Path;
    case TErrorKind::CannotCreateFile:
      return "Не удаётся создать файл " + e.Path;
    case TErrorKind::StreamRead:
      return "Ошибка чтения потока";
    case TErrorKind::StreamWrite:
      return "Ошибка записи потока";
    case TErrorKind::OutOfMemory:
      return "Недостаточно памяти";
    case TErrorKind::InvalidFloatingPointOperation:
      return "Недопустимая операция с плавающей точкой";
    case TErrorKind::FloatingPointDivisionByZero:
      return "Деление на ноль с плавающей точкой";
  }
  return {};
}

std::string English(const TError& e) {
  const std::string Tag = "FormatTag = " + std::to_string(e.Value) + " (" + Hex4(e.Value);
  const char* const OnlyPcm = "; only integer PCM files can be opened";
  switch (e.Kind) {
    case TErrorKind::FileTooShort:
      return "The file is too short for a WAVE file: " + std::to_string(e.Size) + " bytes";
    case TErrorKind::NotRiff:
      return "The file is not a WAVE file: it begins with \"" + Printable(e.Chunk) +
             "\" instead of \"RIFF\"";
    case TErrorKind::BigEndianRiff:
      return "RIFX files (big-endian WAVE) are not supported";
    case TErrorKind::NotWave:
      return "The RIFF file is not a WAVE file: its form type is \"" + Printable(e.Chunk) +
             "\" instead of \"WAVE\"";
    case TErrorKind::NoFormatChunk:
      return "The WAVE file has no format chunk \"fmt \"";
    case TErrorKind::DataBeforeFormat:
      return "The data chunk \"data\" comes before the format chunk \"fmt \"";
    case TErrorKind::NoDataChunk:
      return "The WAVE file has no data chunk \"data\"";
    case TErrorKind::FormatChunkTooShort:
      return "The format chunk \"fmt \" is too short: " + std::to_string(e.Size) +
             " bytes instead of at least 16";
    case TErrorKind::UnsupportedFormat:
      return "Unsupported format: " + Tag + ", " + FormatName(e.Value, false) + ")" + OnlyPcm;
    case TErrorKind::ExtensibleTooShort:
      return "Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), but the "
             "\"fmt \" chunk is shorter than 40 bytes and names no sub-format";
    case TErrorKind::UnsupportedSubFormat:
      return "Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) with the "
             "sub-format " +
             e.Text + " (" +
             (e.Known && e.Value <= 0xFFFF ? FormatName(e.Value, false) : "unknown sub-format") +
             ")" + OnlyPcm;
    case TErrorKind::NoChannels:
      return "Channels = 0: the file has no channel";
    case TErrorKind::UnsupportedBits:
      return "BitsPerSample = " + std::to_string(e.Value) +
             " is not supported: samples of 8 to 32 bits can be opened";
    case TErrorKind::BadBlockAlign:
      return Format(
          "BlockAlign = %llu does not fit Channels = %u and BitsPerSample = %u: expected Channels "
          "x %u to 4 bytes",
          U(e.Value), e.Channels, e.Bits, Least(e.Bits));
    case TErrorKind::ValidBitsPastContainer:
      return Format("wValidBitsPerSample = %llu is more than a sample of BitsPerSample = %u holds",
                    U(e.Value), e.Bits);
    case TErrorKind::ZeroSampleRate:
      return "SampleRate = 0";
    case TErrorKind::FrameTooWide:
      return Format(
          "A frame of Channels = %u samples of BitsPerSample = %u bits takes %llu bytes, more "
          "than the 65535 that BlockAlign holds",
          e.Channels, e.Bits, U(e.Value));
    case TErrorKind::ByteRateTooLarge:
      return Format(
          "SampleRate x BlockAlign = %llu bytes a second does not fit the 32-bit ByteRate field",
          U(e.Value));
    case TErrorKind::Ds64Missing:
      return "The " + Printable(e.Chunk) + " file has no \"ds64\" chunk with its 64-bit sizes";
    case TErrorKind::BadFactor:
      return "The factor " + std::to_string(e.Value) + " is outside 2 to 5";
    case TErrorKind::TooManyFrames:
      return Format("The sound is too large: %llu frames of %llu bytes, slowed down %u times",
                    U(e.Value), U(e.Size), e.Bits);
    case TErrorKind::NoFileName:
      return "No file name was given";
    case TErrorKind::FramesOutOfRange:
      return Format("Frames %llu to %llu lie outside a sound of %llu frames", U(e.Value),
                    U(e.Value + e.Size), U(e.Present));
    case TErrorKind::NoFrameSource:
      return "No source of frames";
    case TErrorKind::CannotOpenFile:
    case TErrorKind::CannotCreateFile:
    case TErrorKind::StreamRead:
    case TErrorKind::StreamWrite:
    case TErrorKind::OutOfMemory:
    case TErrorKind::InvalidFloatingPointOperation:
    case TErrorKind::FloatingPointDivisionByZero:
      return ClassicText(e);
  }
  return {};
}

}  // namespace

std::string ErrorMessage(const TError& e, TLanguage Language, TClassicTexts Classic) {
  if (Classic == TClassicTexts::AsAlways) {
    if (std::string Text = ClassicText(e); !Text.empty()) return Text;
  }
  return Language == TLanguage::Russian ? Russian(e) : English(e);
}

std::string ErrorReason(const TError& e, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  switch (e.Kind) {
    case TErrorKind::CannotOpenFile:
    case TErrorKind::CannotCreateFile:
    case TErrorKind::StreamWrite:
      return e.SystemError ? SystemErrorText(e.SystemError, Language) : "";
    case TErrorKind::StreamRead:
      if (!e.Chunk.empty()) {
        return Ru ? "блок «" + Printable(e.Chunk) + "» заявляет " + Bytes(e.Size) +
                        ", а в файле после его заголовка " + Bytes(e.Present)
                  : Format(
                        "the \"%s\" chunk claims %llu bytes, but the file holds %llu after its "
                        "header",
                        Printable(e.Chunk).c_str(), U(e.Size), U(e.Present));
      }
      if (e.SystemError) return SystemErrorText(e.SystemError, Language);
      if (e.Offset) {
        return Ru ? Format("файл кончается раньше, на смещении %llu", U(*e.Offset))
                  : Format("the file ends early, at offset %llu", U(*e.Offset));
      }
      return "";
    case TErrorKind::OutOfMemory:
      if (e.Size == 0) return "";
      return Ru ? "не удалось выделить " + Bytes(e.Size)
                : Format("could not allocate %llu bytes", U(e.Size));
    case TErrorKind::InvalidFloatingPointOperation:
    case TErrorKind::FloatingPointDivisionByZero:
    case TErrorKind::FileTooShort:
    case TErrorKind::NotRiff:
    case TErrorKind::BigEndianRiff:
    case TErrorKind::NotWave:
    case TErrorKind::NoFormatChunk:
    case TErrorKind::DataBeforeFormat:
    case TErrorKind::NoDataChunk:
    case TErrorKind::FormatChunkTooShort:
    case TErrorKind::UnsupportedFormat:
    case TErrorKind::ExtensibleTooShort:
    case TErrorKind::UnsupportedSubFormat:
    case TErrorKind::NoChannels:
    case TErrorKind::UnsupportedBits:
    case TErrorKind::BadBlockAlign:
    case TErrorKind::ValidBitsPastContainer:
    case TErrorKind::ZeroSampleRate:
    case TErrorKind::FrameTooWide:
    case TErrorKind::ByteRateTooLarge:
    case TErrorKind::Ds64Missing:
    case TErrorKind::BadFactor:
    case TErrorKind::TooManyFrames:
    case TErrorKind::NoFileName:
    case TErrorKind::FramesOutOfRange:
    case TErrorKind::NoFrameSource:
      return "";
  }
  return "";
}

std::string SystemErrorText(int Code, TLanguage Language) {
  if (Language == TLanguage::English) {
    if (Code == ENotRegularFile) return "Not a regular file (a pipe, device or socket)";
    const char* Text = strerrordesc_np(Code);
    return Text ? Text : "System error " + std::to_string(Code);
  }
  switch (Code) {
    case ENotRegularFile:
      return "Это не обычный файл (канал, устройство или сокет)";
    case ENOENT:
      return "Нет такого файла или каталога";
    case EACCES:
      return "Отказано в доступе";
    case EPERM:
      return "Операция не позволена";
    case EISDIR:
      return "Это каталог";
    case ENOTDIR:
      return "Часть пути не является каталогом";
    case EROFS:
      return "Файловая система доступна только для чтения";
    case ENOSPC:
      return "На устройстве не осталось свободного места";
    case EDQUOT:
      return "Превышена дисковая квота";
    case EFBIG:
      return "Файл слишком велик: превышен предел размера файла";
    case EIO:
      return "Ошибка ввода-вывода";
    case EMFILE:
    case ENFILE:
      return "Слишком много открытых файлов";
    case ENAMETOOLONG:
      return "Слишком длинное имя файла";
    case ELOOP:
      return "Слишком много уровней символьных ссылок";
    case ENOMEM:
      return "Недостаточно памяти";
    case EAGAIN:
      return "Ресурс временно недоступен";
    case EBUSY:
      return "Устройство или ресурс заняты";
    case ETXTBSY:
      return "Файл занят";
    case EEXIST:
      return "Файл уже существует";
    case EINVAL:
      return "Недопустимый аргумент";
    case EPIPE:
      return "Канал закрыт читающей стороной";
    case ENXIO:
    case ENODEV:
      return "Нет такого устройства";
    case ESPIPE:
      return "Позиционирование невозможно: это канал";
    case EXDEV:
      return "Ссылка между разными файловыми системами невозможна";
    case EOPNOTSUPP:
      return "Операция не поддерживается";
    default:
      return "Системная ошибка " + std::to_string(Code) + " (" +
             SystemErrorText(Code, TLanguage::English) + ")";
  }
}

ESonoflexError::ESonoflexError(TError E)
    : std::runtime_error(ErrorMessage(E, TLanguage::Russian)), Error(std::move(E)) {}

void Raise(TError Error) {
  throw ESonoflexError(std::move(Error));
}
