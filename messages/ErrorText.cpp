/*
 * Turns each kind of TError into a line for the user, in English or Russian, and gives the
 * separate reason that may follow it. ErrorMessage picks a visitor that joins a table of fixed
 * texts for file and memory failures with a table of the program's own messages, then InFile puts
 * the file the error is about in front. ErrorReason gives the system's text, offsets or sizes for
 * the kinds that carry them, and an empty string for the rest. SystemErrorText turns an errno code
 * into words. Every visitor is built with TOverloaded, so an error kind that no overload covers
 * fails to compile rather than reaching the user untranslated.
 */
#include "messages/ErrorText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sound/AudioFormat.h"

using namespace errors;

namespace {

// printf-style formatting into a std::string, measured first and then written, so a message of any
// length fits without a fixed buffer.
std::string Format(const char* Pattern, auto... Args) {
  // With a null buffer and size 0, snprintf writes nothing and returns the length the text would
  // have, not counting the terminating null.
  const int n = std::snprintf(nullptr, 0, Pattern, Args...);
  // A negative length, which snprintf returns when formatting fails, becomes an empty string
  // instead of a huge size_t.
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  // Passing size()+1 lets snprintf put its terminating null in the slot std::string keeps past its
  // last character, so every character is written and the string's length stays as measured.
  std::snprintf(s.data(), s.size() + 1, Pattern, Args...);
  return s;
}

// Every 64-bit value goes through here before a %llu, so the argument is always unsigned long long
// whatever type uint64_t is on the platform.
unsigned long long U(uint64_t v) {
  return v;
}

// Keeps only the low 16 bits and prints them as four uppercase hex digits, so 300 gives "0x012C"
// and a value wider than 16 bits shows only its low half.
std::string Hex4(uint64_t Value) {
  return Format("0x%04X", static_cast<unsigned>(Value & 0xFFFFu));
}

// The human name of a WAVE format tag, for the messages about formats that are refused; Ru picks
// the Russian wording where the name is not the same in both languages.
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
    // Every tag not in the table gets this general wording, so a new tag needs no case to produce
    // a readable message.
    default:
      return Ru ? "сжатый или особый формат" : "a compressed or special format";
  }
}

// What could not be done to the temporary file a pipe is held in.
const char* SpoolVerb(TSpoolStep Step, bool Ru) {
  // Picks the verb that goes into "cannot ... the temporary file" for the step of the spool that
  // failed.
  switch (Step) {
    case TSpoolStep::Create:
      return Ru ? "создать" : "create";
    case TSpoolStep::Write:
      return Ru ? "записать" : "write";
    case TSpoolStep::Read:
      return Ru ? "прочитать" : "read";
  }
  // Reached only by a value outside the three named steps; the message then simply lacks its verb.
  return "";
}

// The fewest bytes a sample of Bits takes.
unsigned Least(unsigned Bits) {
  // Leaves the rounding of bits up to whole bytes to TSoundFormat::BytesPerSample, so these
  // messages state the same minimum the reader applies.
  return TSoundFormat(1, 1, static_cast<uint16_t>(Bits)).BytesPerSample();
}

// "N байт" with the noun in the case Russian wants after N.
std::string Bytes(uint64_t n) {
  // The Russian noun after a number depends on the last digit, and on the last two digits for 11
  // to 14.
  const uint64_t Tens = n % 100, Ones = n % 10;
  // Worked: 3 gives "3 байта", 22 gives "22 байта", 13 gives "13 байт" because its tens part lies
  // in 12 to 14, and 5 or 1 gives "байт".
  const bool Few = Ones >= 2 && Ones <= 4 && (Tens < 12 || Tens > 14);
  return std::to_string(n) + (Few ? " байта" : " байт");
}

// A chunk id as the user may read it: unprintable bytes become "?".
// A factor as a person writes it: whole ones as integers, others with up to four decimals and
// the language's decimal sign.
std::string FactorText(double Value, char Point) {
  // 64 bytes hold any value "%.4f" prints short of an extreme magnitude, and snprintf cuts longer
  // text off rather than writing past the buffer.
  char Buffer[64];
  // "%.4f" always prints a decimal sign and four decimals for a finite value, so the stripping
  // below always stops at that sign; for example 2.5 prints as "2.5000".
  std::snprintf(Buffer, sizeof Buffer, "%.4f", Value);
  std::string Text = Buffer;
  for (char& c : Text) {
    // The C library's decimal sign follows the locale and may be either a point or a comma, so
    // both become the language's own sign.
    if (c == '.' || c == ',') c = Point;
  }
  while (Text.back() == '0') Text.pop_back();
  // After the trailing zeros go, a bare decimal sign means the value was whole: "3.0000" becomes
  // "3." and then "3", while "2.5000" stays "2.5", or "2,5" in Russian.
  if (Text.back() == Point) Text.pop_back();
  // A small negative value rounds to "-0.0000" and strips down to "-0", which is shown as "0".
  return Text == "-0" ? "0" : Text;
}

// Makes an id or user text safe to print inside a message: each byte outside the printable ASCII
// range becomes "?".
std::string Printable(const std::string& Id) {
  std::string s = Id;
  // Where char is signed, a byte of 0x80 or above is negative and so below 0x20; where it is
  // unsigned it is above 0x7E; either way it becomes "?", so each byte of a non-ASCII UTF-8
  // character shows as its own "?".
  for (char& c : s) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return s;
}

// What a format chunk says, in the fields' own names.
std::string Fields(const TFormatFields& f) {
  // The tag is printed twice, in decimal and through Hex4, so it can be matched against either way
  // of writing it; the sample rate is cast to unsigned to fit %u.
  std::string Text = Format(
      "FormatTag = %u (%s), Channels = %u, SampleRate = %u, BlockAlign = %u, BitsPerSample = %u",
      f.Tag, Hex4(f.Tag).c_str(), f.Channels, static_cast<unsigned>(f.SampleRate), f.BlockAlign,
      f.Bits);
  // The extensible fields are added only when a sub-format was read; a plain format chunk shows
  // the first five fields alone.
  if (!f.SubFormat.empty()) {
    Text += Format(", wValidBitsPerSample = %u, SubFormat = %s", f.ValidBits, f.SubFormat.c_str());
  }
  return Text;
}

// A part of a container as a sentence names it: in English; in Russian in the dative ("нужно
// блоку «SSND»") or the genitive ("нет блока «COMM»").
std::string PartEnglish(TPartKind Kind, const std::string& Part) {
  // Each English phrase starts with "the "; TOwnEnglish's handler for TPartMissing relies on that
  // and cuts those four characters off to write "has no chunk ...".
  switch (Kind) {
    case TPartKind::Header:
      return "the " + Part + " header";
    case TPartKind::Chunk:
      return "the chunk \"" + Printable(Part) + "\"";
    case TPartKind::Block:
      return "the metadata block " + Part;
    case TPartKind::Page:
      return "the Ogg page";
    case TPartKind::Tag:
      return "the " + Part + " tag";
    case TPartKind::Frame:
      return "the " + Part + " frame";
  }
  // Falls back to the bare part name for a kind outside the switch.
  return Part;
}

// Genitive picks the case: false gives the dative, used after "нужно" in TPartPastEnd, and true
// gives the genitive, used after "нет" in TPartMissing.
std::string PartRussian(TPartKind Kind, const std::string& Part, bool Genitive) {
  switch (Kind) {
    case TPartKind::Header:
      return (Genitive ? "заголовка " : "заголовку ") + Part;
    case TPartKind::Chunk:
      return (Genitive ? "блока «" : "блоку «") + Printable(Part) + "»";
    case TPartKind::Block:
      return (Genitive ? "блока метаданных " : "блоку метаданных ") + Part;
    case TPartKind::Page:
      // An Ogg page has no name of its own, so Part is not used for this kind in either case.
      return Genitive ? "страницы Ogg" : "странице Ogg";
    case TPartKind::Tag:
      return (Genitive ? "тега " : "тегу ") + Part;
    case TPartKind::Frame:
      return (Genitive ? "кадра " : "кадру ") + Part;
  }
  return Part;
}

// Merges the call operators of all its bases into one overload set, so std::visit over a TError
// finds exactly one handler for each kind, and a kind with none fails to compile.
template <class... T>
struct TOverloaded : T... {
  using T::operator()...;
};

// What the user has always seen for the failures of files and memory, word for word.
struct TClassicEnglish {
  // The file and memory failures have fixed, unchanging texts; the path is put in here, and the
  // details come from ErrorReason.
  std::string operator()(const TCannotOpenFile& e) const { return "Cannot open file " + e.Path; }
  std::string operator()(const TCannotCreateFile& e) const {
    return "Cannot create file " + e.Path;
  }
  std::string operator()(const TStreamRead&) const { return "Stream read error"; }
  // A file ending early and a chunk reaching past the end both read as a plain read error here;
  // what exactly went wrong is told by ErrorReason.
  std::string operator()(const TFileEndsEarly&) const { return "Stream read error"; }
  std::string operator()(const TChunkPastEnd&) const { return "Stream read error"; }
  std::string operator()(const TStreamWrite&) const { return "Stream write error"; }
  std::string operator()(const TWrittenNotAsDeclared&) const { return "Stream write error"; }
  std::string operator()(const TOutOfMemory&) const { return "Out of memory"; }
  std::string operator()(const TInvalidFloatingPointOperation&) const {
    return "Invalid floating point operation";
  }
  std::string operator()(const TFloatingPointDivisionByZero&) const {
    return "Floating point division by zero";
  }
};

// The same kinds as TClassicEnglish, worded in Russian; used only when Russian is asked for and
// Classic is not AsAlways.
struct TClassicRussian {
  std::string operator()(const TCannotOpenFile& e) const {
    return "Не удаётся открыть файл " + e.Path;
  }
  std::string operator()(const TCannotCreateFile& e) const {
    return "Не удаётся создать файл " + e.Path;
  }
  std::string operator()(const TStreamRead&) const { return "Ошибка чтения потока"; }
  std::string operator()(const TFileEndsEarly&) const { return "Ошибка чтения потока"; }
  std::string operator()(const TChunkPastEnd&) const { return "Ошибка чтения потока"; }
  std::string operator()(const TStreamWrite&) const { return "Ошибка записи потока"; }
  std::string operator()(const TWrittenNotAsDeclared&) const { return "Ошибка записи потока"; }
  std::string operator()(const TOutOfMemory&) const { return "Недостаточно памяти"; }
  std::string operator()(const TInvalidFloatingPointOperation&) const {
    return "Недопустимая операция с плавающей точкой";
  }
  std::string operator()(const TFloatingPointDivisionByZero&) const {
    return "Деление на ноль с плавающей точкой";
  }
};

// Everything else, our own messages.
struct TOwnRussian {
  // Leaves its parenthesis open: each caller appends ", " and a name and closes it, giving for
  // example "FormatTag = 300 (0x012C, сжатый или особый формат)".
  std::string Tag(unsigned Value) const {
    return "FormatTag = " + std::to_string(Value) + " (" + Hex4(Value);
  }
  // Appended after the closing parenthesis of each refused-format message, so each one says what
  // is accepted instead.
  static constexpr const char* OnlyPcm =
      "; открываются только файлы PCM с целыми отсчётами и IEEE float";

  // Bytes puts the noun in the case Russian wants after the number, where the English version
  // simply writes "bytes".
  std::string operator()(const TFileTooShort& e) const {
    return "Файл слишком короткий для файла WAVE: " + Bytes(e.Size);
  }
  std::string operator()(const TNotRiff& e) const {
    return "Файл не является файлом WAVE: он начинается с «" + Printable(e.Begins) +
           "» вместо «RIFF»";
  }
  std::string operator()(const TNotOfItsType& e) const {
    // An empty file has no first bytes to quote, so it gets a wording of its own rather than empty
    // quotes.
    if (e.Begins.empty()) return "Имя говорит о формате " + e.Type + ", но файл пуст";
    return "Имя говорит о формате " + e.Type + ", но файл начинается с «" + Printable(e.Begins) +
           "», а так не начинается ни один из читаемых форматов";
  }
  std::string operator()(const TBigEndianRiff&) const {
    return "Файлы RIFX (WAVE с обратным порядком байтов) не поддерживаются";
  }
  std::string operator()(const TNotWave& e) const {
    return "Файл RIFF не является файлом WAVE: его тип «" + Printable(e.FormType) +
           "» вместо «WAVE»";
  }
  std::string operator()(const TNoFormatChunk&) const {
    return "В файле WAVE нет блока формата «fmt »";
  }
  std::string operator()(const TDataBeforeFormat&) const {
    return "Блок данных «data» стоит в файле раньше блока формата «fmt »";
  }
  std::string operator()(const TNoDataChunk&) const {
    return "В файле WAVE нет блока данных «data»";
  }
  std::string operator()(const TFormatChunkTooShort& e) const {
    return "Блок формата «fmt » слишком короткий: " + Bytes(e.Size) + " вместо не менее 16";
  }
  std::string operator()(const TFormatsDiffer& e) const {
    return Format("В файле два разных блока формата «fmt »: на смещении %llu ", U(e.FirstAt)) +
           Fields(e.First) + Format("; на смещении %llu ", U(e.SecondAt)) + Fields(e.Second);
  }
  // Tag opens the parenthesis that the closing ")" here ends, after the name FormatName gives.
  std::string operator()(const TUnsupportedFormat& e) const {
    return "Формат не поддерживается: " + Tag(e.Tag) + ", " + FormatName(e.Tag, true) + ")" +
           OnlyPcm;
  }
  std::string operator()(const TExtensibleTooShort&) const {
    return "Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), но "
           "блок «fmt » короче 40 байт и не называет подформат";
  }
  // A sub-format is named only when it is a standard one and its tag fits the 16 bits FormatName
  // and Hex4 deal in; any other sub-format is called unknown.
  std::string operator()(const TUnsupportedSubFormat& e) const {
    return "Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) с "
           "подформатом " +
           e.Guid + " (" +
           (e.Standard && e.Tag <= 0xFFFF ? FormatName(e.Tag, true) : "неизвестный подформат") +
           ")" + OnlyPcm;
  }
  std::string operator()(const TNoChannels&) const {
    return "Число каналов Channels = 0: в файле нет ни одного канала";
  }
  std::string operator()(const TUnsupportedBits& e) const {
    return "Разрядность BitsPerSample = " + std::to_string(e.Bits) + " не поддерживается: " +
           (e.Float ? "отсчёты с плавающей точкой открываются по 32 и 64 бита"
                    : "открываются отсчёты от 8 до 32 бит");
  }
  std::string operator()(const TBadBlockAlign& e) const {
    // For floating-point samples the expected frame size is exact, one sample width per channel,
    // so no range is given.
    if (e.Float) {
      return Format(
          "Размер кадра BlockAlign = %u не подходит к Channels = %u и BitsPerSample = %u: "
          "ожидается Channels × %u байт",
          e.BlockAlign, e.Channels, e.Bits, Least(e.Bits));
    }
    // For integer samples each channel may take from the fewest bytes for Bits up to 4, so the
    // message shows that range.
    return Format(
        "Размер кадра BlockAlign = %u не подходит к Channels = %u и BitsPerSample = %u: "
        "ожидается Channels × %u…4 байт",
        e.BlockAlign, e.Channels, e.Bits, Least(e.Bits));
  }
  std::string operator()(const TValidBitsPastContainer& e) const {
    return Format(
        "Значащих бит wValidBitsPerSample = %u больше, чем вмещает отсчёт BitsPerSample = %u",
        e.ValidBits, e.Bits);
  }
  std::string operator()(const TZeroSampleRate&) const {
    return "Частота дискретизации SampleRate = 0";
  }
  std::string operator()(const TFrameTooWide& e) const {
    return Format(
        "Кадр из Channels = %u отсчётов по BitsPerSample = %u бит занимает %llu байт, а поле "
        "BlockAlign вмещает не более 65535",
        e.Channels, e.Bits, U(e.FrameBytes));
  }
  std::string operator()(const TByteRateTooLarge& e) const {
    return Format(
        "Поток SampleRate × BlockAlign = %llu байт в секунду не помещается в 32-битное поле "
        "ByteRate",
        U(e.ByteRate));
  }
  std::string operator()(const TDs64Missing& e) const {
    return "В файле " + Printable(e.Form) + " нет блока «ds64» с 64-битными размерами";
  }
  std::string operator()(const TBadFactor& e) const {
    return "Множитель " + FactorText(e.Factor, ',') + " вне пределов от " + FactorText(e.Min, ',') +
           " до " + FactorText(e.Max, ',');
  }
  std::string operator()(const TTooManyFrames& e) const {
    return Format("Звук слишком велик: %llu кадров по %llu байт, замедленные в %u раз", U(e.Frames),
                  U(e.FrameBytes), e.Factor);
  }
  // The end shown is First + Count, one past the last frame asked for; for example First 100 and
  // Count 50 are shown as frames 100 to 150.
  std::string operator()(const TFramesOutOfRange& e) const {
    return Format("Кадры с %llu по %llu вне звука из %llu кадров", U(e.First), U(e.First + e.Count),
                  U(e.Frames));
  }
  std::string operator()(const TNoFrameSource&) const { return "Нет источника кадров"; }
  std::string operator()(const TStopped&) const { return "Остановлено"; }
  // The verb comes from the step that failed, and the folder is the one the spool was to be made
  // in.
  std::string operator()(const TSpoolFailed& e) const {
    const char* Verb = SpoolVerb(e.Step, true);
    return std::string("Не удаётся ") + Verb + " временный файл в " + e.Folder;
  }
  std::string operator()(const TInputIsOutput&) const { return "входной файл является и выходным"; }
  std::string operator()(const TOutputClosed&) const { return "стандартный вывод закрыт"; }
  std::string operator()(const TBadTime& e) const {
    return "«" + Printable(e.Text) +
           "» — не место в звуке: нужны секунды (1.5), м:сс.ммм, ч:мм:сс.ммм или кадры (44100f)";
  }
  std::string operator()(const TPassageOrder& e) const {
    return "Конец отрывка, " + Printable(e.To) + ", не позже его начала, " + Printable(e.From);
  }
  std::string operator()(const TPassagePastEnd& e) const {
    return Format("Отрывок начинается с кадра %llu, а в звуке только %llu кадров", U(e.From),
                  U(e.Frames));
  }
  std::string operator()(const TCannotDecode& e) const {
    return e.Format + ": файл не декодируется (libsndfile: " + e.Detail + ")";
  }
  std::string operator()(const TDecodedEndsEarly& e) const {
    return e.Format +
           Format(
               ": данные кончаются раньше: декодируется %llu из %llu кадров, обещанных "
               "заголовком",
               U(e.Frames), U(e.Promised)) +
           (e.Detail.empty() ? "" : " (libsndfile: " + e.Detail + ")");
  }
  std::string operator()(const TOggStreams& e) const {
    const std::string Head =
        e.Format + Format(": на смещении %llu начинается второй поток", U(e.At));
    // Channels 0 marks a second stream whose kind could not be compared, so only its offset is
    // given.
    if (e.Channels == 0) return Head + " другого вида; читаются только файлы из одного потока";
    // When the second stream has the same channels and rate as the first, naming them would add
    // nothing, so only the one-stream rule follows.
    if (e.Channels == e.FirstChannels && e.Rate == e.FirstRate) {
      return Head + "; читаются только файлы из одного потока";
    }
    // Otherwise both streams' channels and rates are shown so the user sees how they differ.
    return Head +
           Format(" (каналов: %u, частота %u Гц), а у первого каналов: %u, частота %u Гц",
                  e.Channels, static_cast<unsigned>(e.Rate), e.FirstChannels,
                  static_cast<unsigned>(e.FirstRate)) +
           "; читаются только файлы из одного потока";
  }
  std::string operator()(const TTypeCannotHold& e) const {
    std::string Text;
    switch (e.What) {
      case TCannotHoldWhat::SampleRate:
        Text = e.Type + " не может хранить звук с частотой " + std::to_string(e.Value) +
               " Гц без передискретизации: он принимает только " + e.Allowed + " Гц";
        break;
      case TCannotHoldWhat::Channels:
        // After "из" the noun takes the genitive singular for numbers ending in 1 but not 11, and
        // the genitive plural otherwise: 21 gives "из 21 канала", while 11 and 2 give "каналов".
        Text = e.Type + " не может хранить звук из " + std::to_string(e.Value) +
               (e.Value % 10 == 1 && e.Value % 100 != 11 ? " канала" : " каналов") +
               ": он принимает не больше " + e.Allowed;
        break;
      case TCannotHoldWhat::Other:
        Text = e.Type + " не может хранить этот звук (" + e.Allowed + ")";
        break;
    }
    // The list of types that can hold the sound is added only when it is not empty.
    return Text + (e.Holders.empty() ? "" : "; его могут хранить " + e.Holders);
  }
  std::string operator()(const TTypeNeedsSeeking& e) const {
    return e.Type +
           " нельзя записать в канал: его заголовок дописывается только в конце; запишите его в "
           "файл или выберите один из форматов " +
           e.Streamable;
  }
  std::string operator()(const TUnknownFileType& e) const {
    return "Расширение «" + e.Extension +
           "» не называет ни один формат, в котором сохраняется "
           "звук; известные расширения: " +
           e.Types;
  }
  std::string operator()(const TEncoderFailed& e) const {
    return "Ошибка кодировщика " + e.Type + ": " + e.Detail;
  }
  std::string operator()(const TPartPastEnd& e) const {
    // The part is in the dative here because it follows "нужно"; the byte counts go through Bytes
    // for the noun's case.
    return e.Format + ": файл обрывается: " + PartRussian(e.Kind, e.Part, false) +
           Format(" на смещении %llu нужно ", U(e.At)) + Bytes(e.Needed) +
           ", а в файле с этого места только " + Bytes(e.Present);
  }
  std::string operator()(const TPartMissing& e) const {
    // The genitive follows "нет".
    return e.Format + ": в файле нет " + PartRussian(e.Kind, e.Part, true);
  }
  std::string operator()(const THeaderField& e) const {
    return e.Format + ": в " + Printable(e.Part) + " поле " + e.Field + " = " + e.Value +
           Format(", а звук читается только при значениях от %llu до %llu", U(e.Min), U(e.Max));
  }
  std::string operator()(const TOggUnended& e) const {
    return e.Format +
           Format(
               ": файл обрывается: его последняя страница, на смещении %llu, не завершает поток "
               "(на ней нет флага конца потока)",
               U(e.LastPage));
  }
  std::string operator()(const TFramesDisagree& e) const {
    return e.Format + Format(": по STREAMINFO в звуке %llu кадров, а кадры файла содержат %llu",
                             U(e.Declared), U(e.Held));
  }
  std::string operator()(const TInternalError&) const { return "внутренняя ошибка программы"; }
};

// The same kinds as TOwnRussian, in English; numbers of bytes need no grammatical case, so they
// are printed directly.
struct TOwnEnglish {
  // Like TOwnRussian::Tag, this leaves the parenthesis open for its caller to close.
  std::string Tag(unsigned Value) const {
    return "FormatTag = " + std::to_string(Value) + " (" + Hex4(Value);
  }
  static constexpr const char* OnlyPcm = "; only integer PCM and IEEE float files can be opened";

  // Unlike the Russian version, the size is printed with a fixed noun.
  std::string operator()(const TFileTooShort& e) const {
    return "The file is too short for a WAVE file: " + std::to_string(e.Size) + " bytes";
  }
  std::string operator()(const TNotRiff& e) const {
    return "The file is not a WAVE file: it begins with \"" + Printable(e.Begins) +
           "\" instead of \"RIFF\"";
  }
  std::string operator()(const TNotOfItsType& e) const {
    // An empty file has nothing to quote, so it is told apart from one that starts wrongly.
    if (e.Begins.empty()) return "The name says " + e.Type + ", but the file is empty";
    return "The name says " + e.Type + ", but the file begins with \"" + Printable(e.Begins) +
           "\", as no format read here does";
  }
  std::string operator()(const TBigEndianRiff&) const {
    return "RIFX files (big-endian WAVE) are not supported";
  }
  std::string operator()(const TNotWave& e) const {
    return "The RIFF file is not a WAVE file: its form type is \"" + Printable(e.FormType) +
           "\" instead of \"WAVE\"";
  }
  std::string operator()(const TNoFormatChunk&) const {
    return "The WAVE file has no format chunk \"fmt \"";
  }
  std::string operator()(const TDataBeforeFormat&) const {
    return "The data chunk \"data\" comes before the format chunk \"fmt \"";
  }
  std::string operator()(const TNoDataChunk&) const {
    return "The WAVE file has no data chunk \"data\"";
  }
  std::string operator()(const TFormatChunkTooShort& e) const {
    return "The format chunk \"fmt \" is too short: " + std::to_string(e.Size) +
           " bytes instead of at least 16";
  }
  std::string operator()(const TFormatsDiffer& e) const {
    return Format("The file has two different format chunks \"fmt \": at offset %llu ",
                  U(e.FirstAt)) +
           Fields(e.First) + Format("; at offset %llu ", U(e.SecondAt)) + Fields(e.Second);
  }
  std::string operator()(const TUnsupportedFormat& e) const {
    return "Unsupported format: " + Tag(e.Tag) + ", " + FormatName(e.Tag, false) + ")" + OnlyPcm;
  }
  std::string operator()(const TExtensibleTooShort&) const {
    return "Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), but the "
           "\"fmt \" chunk is shorter than 40 bytes and names no sub-format";
  }
  std::string operator()(const TUnsupportedSubFormat& e) const {
    return "Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) with the "
           "sub-format " +
           e.Guid + " (" +
           (e.Standard && e.Tag <= 0xFFFF ? FormatName(e.Tag, false) : "unknown sub-format") + ")" +
           OnlyPcm;
  }
  std::string operator()(const TNoChannels&) const {
    return "Channels = 0: the file has no channel";
  }
  std::string operator()(const TUnsupportedBits& e) const {
    return "BitsPerSample = " + std::to_string(e.Bits) + " is not supported: " +
           (e.Float ? "floating-point samples of 32 and 64 bits can be opened"
                    : "samples of 8 to 32 bits can be opened");
  }
  std::string operator()(const TBadBlockAlign& e) const {
    if (e.Float) {
      return Format(
          "BlockAlign = %u does not fit Channels = %u and BitsPerSample = %u: expected Channels "
          "x %u bytes",
          e.BlockAlign, e.Channels, e.Bits, Least(e.Bits));
    }
    return Format(
        "BlockAlign = %u does not fit Channels = %u and BitsPerSample = %u: expected Channels "
        "x %u to 4 bytes",
        e.BlockAlign, e.Channels, e.Bits, Least(e.Bits));
  }
  std::string operator()(const TValidBitsPastContainer& e) const {
    return Format("wValidBitsPerSample = %u is more than a sample of BitsPerSample = %u holds",
                  e.ValidBits, e.Bits);
  }
  std::string operator()(const TZeroSampleRate&) const { return "SampleRate = 0"; }
  std::string operator()(const TFrameTooWide& e) const {
    return Format(
        "A frame of Channels = %u samples of BitsPerSample = %u bits takes %llu bytes, more "
        "than the 65535 that BlockAlign holds",
        e.Channels, e.Bits, U(e.FrameBytes));
  }
  std::string operator()(const TByteRateTooLarge& e) const {
    return Format(
        "SampleRate x BlockAlign = %llu bytes a second does not fit the 32-bit ByteRate field",
        U(e.ByteRate));
  }
  std::string operator()(const TDs64Missing& e) const {
    return "The " + Printable(e.Form) + " file has no \"ds64\" chunk with its 64-bit sizes";
  }
  std::string operator()(const TBadFactor& e) const {
    return "The factor " + FactorText(e.Factor, '.') + " is outside " + FactorText(e.Min, '.') +
           " to " + FactorText(e.Max, '.');
  }
  std::string operator()(const TTooManyFrames& e) const {
    return Format("The sound is too large: %llu frames of %llu bytes, slowed down %u times",
                  U(e.Frames), U(e.FrameBytes), e.Factor);
  }
  std::string operator()(const TFramesOutOfRange& e) const {
    return Format("Frames %llu to %llu lie outside a sound of %llu frames", U(e.First),
                  U(e.First + e.Count), U(e.Frames));
  }
  std::string operator()(const TNoFrameSource&) const { return "No source of frames"; }
  std::string operator()(const TStopped&) const { return "Stopped"; }
  std::string operator()(const TSpoolFailed& e) const {
    const char* Verb = SpoolVerb(e.Step, false);
    return std::string("Cannot ") + Verb + " the temporary file in " + e.Folder;
  }
  std::string operator()(const TInputIsOutput&) const { return "input file is output file"; }
  std::string operator()(const TOutputClosed&) const { return "standard output is closed"; }
  std::string operator()(const TBadTime& e) const {
    return "\"" + Printable(e.Text) +
           "\" is no position in a sound: write seconds (1.5), m:ss.mmm, h:mm:ss.mmm or frames "
           "(44100f)";
  }
  std::string operator()(const TPassageOrder& e) const {
    return "The passage's end, " + Printable(e.To) + ", does not come after its start, " +
           Printable(e.From);
  }
  std::string operator()(const TPassagePastEnd& e) const {
    return Format("The passage starts at frame %llu, but the sound has only %llu frames", U(e.From),
                  U(e.Frames));
  }
  std::string operator()(const TCannotDecode& e) const {
    return e.Format + ": the file cannot be decoded (libsndfile: " + e.Detail + ")";
  }
  std::string operator()(const TDecodedEndsEarly& e) const {
    return e.Format +
           Format(": the data ends early: %llu of the %llu frames the header promises decode",
                  U(e.Frames), U(e.Promised)) +
           (e.Detail.empty() ? "" : " (libsndfile: " + e.Detail + ")");
  }
  std::string operator()(const TOggStreams& e) const {
    const std::string Head = e.Format + Format(": a second stream begins at offset %llu", U(e.At));
    // Channels 0 marks a second stream of another kind, which is not described further.
    if (e.Channels == 0) return Head + ", of another kind; only files of one stream can be read";
    if (e.Channels == e.FirstChannels && e.Rate == e.FirstRate) {
      return Head + "; only files of one stream can be read";
    }
    // Each count gets "s" unless it is 1: for example 2 channels at 48000 Hz against 1 channel at
    // 44100 Hz.
    return Head +
           Format(" (%u channel%s at %u Hz), the first has %u channel%s at %u Hz", e.Channels,
                  e.Channels == 1 ? "" : "s", static_cast<unsigned>(e.Rate), e.FirstChannels,
                  e.FirstChannels == 1 ? "" : "s", static_cast<unsigned>(e.FirstRate)) +
           "; only files of one stream can be read";
  }
  std::string operator()(const TTypeCannotHold& e) const {
    std::string Text;
    switch (e.What) {
      case TCannotHoldWhat::SampleRate:
        Text = e.Type + " cannot hold a sound of " + std::to_string(e.Value) +
               " Hz without resampling: it takes " + e.Allowed + " Hz only";
        break;
      case TCannotHoldWhat::Channels:
        // English needs no case for the number, so the noun is always plural.
        Text = e.Type + " cannot hold " + std::to_string(e.Value) + " channels: it takes at most " +
               e.Allowed;
        break;
      case TCannotHoldWhat::Other:
        Text = e.Type + " cannot hold this sound (" + e.Allowed + ")";
        break;
    }
    // The list of types that can hold the sound is added only when there is one.
    return Text + (e.Holders.empty() ? "" : "; " + e.Holders + " can hold it");
  }
  std::string operator()(const TTypeNeedsSeeking& e) const {
    return e.Type +
           " cannot be written to a pipe: its header is finished only at the end; write it to a "
           "file, or choose one of " +
           e.Streamable;
  }
  std::string operator()(const TUnknownFileType& e) const {
    return "The extension \"" + e.Extension +
           "\" names no format a sound is saved in; the known extensions are " + e.Types;
  }
  std::string operator()(const TEncoderFailed& e) const {
    return "The " + e.Type + " encoder failed: " + e.Detail;
  }
  std::string operator()(const TPartPastEnd& e) const {
    return e.Format + ": the file ends early: " + PartEnglish(e.Kind, e.Part) +
           Format(" at offset %llu needs %llu bytes, but the file holds only %llu from there",
                  U(e.At), U(e.Needed), U(e.Present));
  }
  std::string operator()(const TPartMissing& e) const {
    // substr(4) drops the leading "the " that each of PartEnglish's six kinds begins with, so the
    // sentence reads "has no chunk ..." instead of "has no the chunk ...".
    return e.Format + ": the file has no " + PartEnglish(e.Kind, e.Part).substr(4);
  }
  std::string operator()(const THeaderField& e) const {
    // The field's value comes as text, while the accepted range comes as numbers, printed with
    // %llu.
    return e.Format + ": " + Printable(e.Part) + " says " + e.Field + " = " + e.Value +
           Format(", and a sound is read only from %llu to %llu", U(e.Min), U(e.Max));
  }
  std::string operator()(const TOggUnended& e) const {
    return e.Format + Format(
                          ": the file ends early: its last page, at offset %llu, does not end the "
                          "stream (it has no end-of-stream flag)",
                          U(e.LastPage));
  }
  std::string operator()(const TFramesDisagree& e) const {
    return e.Format +
           Format(": STREAMINFO says the sound has %llu frames, but its frames hold %llu",
                  U(e.Declared), U(e.Held));
  }
  std::string operator()(const TInternalError&) const { return "internal error"; }
};

// Why: for the failures of files and memory, what the system or the file said.
struct TReason {
  // The language every reason is given in; Ru() picks the Russian wording.
  TLanguage Language;
  bool Ru() const { return Language == TLanguage::Russian; }
  // An error code of 0 means no system error was recorded, so there is no reason to add and the
  // result is empty.
  std::string System(int Code) const { return Code ? SystemErrorText(Code, Language) : ""; }

  std::string operator()(const TCannotOpenFile& e) const { return System(e.SystemError); }
  std::string operator()(const TCannotCreateFile& e) const { return System(e.SystemError); }
  std::string operator()(const TStreamRead& e) const { return System(e.SystemError); }
  std::string operator()(const TStreamWrite& e) const { return System(e.SystemError); }
  std::string operator()(const TSpoolFailed& e) const { return System(e.SystemError); }
  // The fixed read-error message says nothing of where; the offset at which the file ends is given
  // here instead.
  std::string operator()(const TFileEndsEarly& e) const {
    return Ru() ? Format("файл кончается раньше, на смещении %llu", U(e.Offset))
                : Format("the file ends early, at offset %llu", U(e.Offset));
  }
  std::string operator()(const TChunkPastEnd& e) const {
    return Ru() ? "блок «" + Printable(e.Chunk) + "» заявляет " + Bytes(e.Claimed) +
                      ", а в файле после его заголовка " + Bytes(e.Present)
                : Format(
                      "the \"%s\" chunk claims %llu bytes, but the file holds %llu after its "
                      "header",
                      Printable(e.Chunk).c_str(), U(e.Claimed), U(e.Present));
  }
  std::string operator()(const TWrittenNotAsDeclared& e) const {
    return Ru() ? "заголовок обещает " + Bytes(e.Declared) + ", а записано " + Bytes(e.Written)
                : Format("the header promises %llu bytes, but %llu were written", U(e.Declared),
                         U(e.Written));
  }
  // The out-of-memory reason depends on what was recorded: no size gives nothing; a size with the
  // free memory gives both in megabytes; a size alone gives the bytes that could not be allocated.
  std::string operator()(const TOutOfMemory& e) const {
    // A size of 0 means the amount wanted is unknown, so nothing is added to the fixed message.
    if (e.Size == 0) return "";
    if (e.Free) {
      // Megabytes a person can compare, rounded so that the need never looks as if it fitted.
      const uint64_t Mb = uint64_t{1} << 20, Need = e.Size / Mb + (e.Size % Mb != 0),
                     Free = *e.Free / Mb;
      // Worked: a need of 3 MB plus one byte shows as 4 MB, and 3.9 MB free shows as 3 MB, because
      // the need rounds up and the free memory rounds down.
      return Ru() ? Format("нужно %llu МБ памяти, а свободно только %llu МБ", U(Need), U(Free))
                  : Format("%llu MB of memory are needed, and only %llu MB are free", U(Need),
                           U(Free));
    }
    return Ru() ? "не удалось выделить " + Bytes(e.Size)
                : Format("could not allocate %llu bytes", U(e.Size));
  }
};

// Our own messages say it all.
template <class T>
struct TSilent {
  // The kinds whose own message already carries every detail get an empty reason through this.
  std::string operator()(const T&) const { return ""; }
};

// The reasons, with the kinds that have none named one by one.
template <class... T>
struct TReasonOrNone : TReason, TSilent<T>... {
  // Each kind in T must be one TReason does not handle; a kind handled by both would match two
  // equally good overloads, and a kind in neither would have none, and either one stops std::visit
  // from compiling.
  explicit TReasonOrNone(TLanguage Language) : TReason{Language} {}
  using TReason::operator();
  using TSilent<T>::operator()...;
};

// The file a message is about, named before it: the reading errors and the reader's refusals,
// whose messages speak of "the file", and the writers' refusals and failures, which say what
// the type cannot do with the file written. Opening and creating name it themselves, and the
// writes are told by what failed.
struct TMessageFile {
  // The path as the error carries it; empty means no file is named in front of the message.
  std::string Path;
  // Decides how "-" is put into words by InFile: standard output when set, standard input when
  // not.
  bool Output = false;  // written, not read: "-" is standard output
};
template <class T>
struct TNamed {
  // Reads the file from the error's own Path member, as read input.
  TMessageFile operator()(const T& e) const { return {e.Path}; }
};
template <class T>
struct TNamedOutput {
  // Reads the file from the error's own Path member, marked as output, so "-" reads as standard
  // output.
  TMessageFile operator()(const T& e) const { return {e.Path, true}; }
};
template <class T>
struct TUnnamed {
  // These kinds put their file in the message themselves, or have none, so nothing is put in
  // front.
  TMessageFile operator()(const T&) const { return {}; }
};
template <class... T>
struct TNamedFile : TNamed<T>... {
  using TNamed<T>::operator()...;
};
template <class... T>
struct TNamedOutputFile : TNamedOutput<T>... {
  using TNamedOutput<T>::operator()...;
};
using TFileOfMessage = TOverloaded<
    TNamedFile<TStreamRead, TFileEndsEarly, TChunkPastEnd, TFileTooShort, TNotRiff, TNotOfItsType,
               TBigEndianRiff, TNotWave, TNoFormatChunk, TDataBeforeFormat, TNoDataChunk,
               TFormatChunkTooShort, TFormatsDiffer, TUnsupportedFormat, TExtensibleTooShort,
               TUnsupportedSubFormat, TNoChannels, TUnsupportedBits, TBadBlockAlign,
               TValidBitsPastContainer, TZeroSampleRate, TFrameTooWide, TByteRateTooLarge,
               TDs64Missing, TInputIsOutput, TCannotDecode, TDecodedEndsEarly, TOggStreams,
               TUnknownFileType, TPartPastEnd, TPartMissing, THeaderField, TOggUnended,
               TFramesDisagree, TInternalError, TPassagePastEnd>,
    TNamedOutputFile<TTypeCannotHold, TTypeNeedsSeeking, TEncoderFailed>, TUnnamed<TCannotOpenFile>,
    TUnnamed<TCannotCreateFile>, TUnnamed<TStreamWrite>, TUnnamed<TWrittenNotAsDeclared>,
    TUnnamed<TOutOfMemory>, TUnnamed<TInvalidFloatingPointOperation>,
    TUnnamed<TFloatingPointDivisionByZero>, TUnnamed<TBadFactor>, TUnnamed<TTooManyFrames>,
    TUnnamed<TFramesOutOfRange>, TUnnamed<TNoFrameSource>, TUnnamed<TSpoolFailed>,
    TUnnamed<TBadTime>, TUnnamed<TPassageOrder>, TUnnamed<TOutputClosed>, TUnnamed<TStopped>>;

// "PATH: message"; standard input and output ("-") are named in words.
std::string InFile(const TError& Error, TLanguage Language, std::string Message) {
  // TFileOfMessage sorts each kind into exactly one of named input, named output or unnamed.
  const TMessageFile File = std::visit(TFileOfMessage{}, Error);
  // Unnamed kinds, and named ones whose Path is empty, return the message unchanged.
  if (File.Path.empty()) return Message;
  const bool Ru = Language == TLanguage::Russian;
  std::string Name = File.Path;
  // "-" is not a file name the user would know, so it becomes the name of the standard stream it
  // stands for.
  if (Name == "-") {
    Name = File.Output ? (Ru ? "стандартный вывод" : "standard output")
                       : (Ru ? "стандартный ввод" : "standard input");
  }
  return Name + ": " + Message;
}

}  // namespace

// Every path joins a classic table with an own table in one TOverloaded visitor and then puts the
// file in front through InFile; the two tables cover disjoint kinds, so each kind has one handler.
std::string ErrorMessage(const TError& Error, TLanguage Language, TClassicTexts Classic) {
  // English always uses the English classic texts.
  if (Language == TLanguage::English) {
    return InFile(Error, Language, std::visit(TOverloaded<TClassicEnglish, TOwnEnglish>{}, Error));
  }
  // Russian with AsAlways keeps the English classic texts for file and memory failures and uses
  // Russian for everything else.
  if (Classic == TClassicTexts::AsAlways) {
    return InFile(Error, Language, std::visit(TOverloaded<TClassicEnglish, TOwnRussian>{}, Error));
  }
  // Otherwise Russian is used throughout, the classic texts included.
  return InFile(Error, Language, std::visit(TOverloaded<TClassicRussian, TOwnRussian>{}, Error));
}

// Gives the reason that goes with ErrorMessage's line; it is empty for the kinds TReasonOrNone
// lists and for a failure that recorded no system error or size.
std::string ErrorReason(const TError& Error, TLanguage Language) {
  // Every kind is named: one the reasons forget does not compile.
  return std::visit(
      TReasonOrNone<TInvalidFloatingPointOperation, TFloatingPointDivisionByZero, TFileTooShort,
                    TNotRiff, TNotOfItsType, TBigEndianRiff, TNotWave, TNoFormatChunk,
                    TDataBeforeFormat, TNoDataChunk, TFormatChunkTooShort, TFormatsDiffer,
                    TUnsupportedFormat, TExtensibleTooShort, TUnsupportedSubFormat, TNoChannels,
                    TUnsupportedBits, TBadBlockAlign, TValidBitsPastContainer, TZeroSampleRate,
                    TFrameTooWide, TByteRateTooLarge, TDs64Missing, TBadFactor, TTooManyFrames,
                    TFramesOutOfRange, TNoFrameSource, TInputIsOutput, TBadTime, TPassageOrder,
                    TPassagePastEnd, TCannotDecode, TDecodedEndsEarly, TOggStreams, TTypeCannotHold,
                    TTypeNeedsSeeking, TUnknownFileType, TEncoderFailed, TPartPastEnd, TPartMissing,
                    THeaderField, TOggUnended, TFramesDisagree, TInternalError, TOutputClosed,
                    TStopped>(Language),
      Error);
}

// English texts come from the C library; Russian ones come from the table here, and a code the
// table lacks also shows its English text.
std::string SystemErrorText(int Code, TLanguage Language) {
  if (Language == TLanguage::English) {
    // This code's text is the program's own and is checked before the library, which would not
    // give it this wording.
    if (Code == ENotRegularFile) return "Not a regular file (a pipe, device or socket)";
    // strerrordesc_np is the glibc call that returns a description without taking the locale into
    // account, and null for a number it does not know.
    const char* Text = strerrordesc_np(Code);
    // An unknown code still gives a line with its number, so the result is never empty.
    return Text ? Text : "System error " + std::to_string(Code);
  }
  // The Russian texts cover the codes a file read, write or spool is likely to meet; EMFILE and
  // ENFILE, and ENXIO and ENODEV, share one text each.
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
    // A code not in the table gives its number and, through a call in English, the C library's
    // description or the English fallback: for example "Системная ошибка N (System error N)" when
    // the library has no description of N either.
    default:
      return "Системная ошибка " + std::to_string(Code) + " (" +
             SystemErrorText(Code, TLanguage::English) + ")";
  }
}
