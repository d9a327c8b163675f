// The wording of every error as the user reads it today, pinned whole: the message in English,
// in Russian as the window shows it (the classic texts in English) and as the batch program
// does, and the reason in both languages. A rewrite of the messages must keep every text; a new
// kind of error gets its rows here (the last test says which kind has none).
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "messages/ErrorText.h"

namespace {

using namespace errors;

// One row of the wording table: an error value and the five texts it must produce.
// WordsEveryKindAsBefore compares every field of every row, so a row with one wrong string fails.
// TableHoldsEveryKind reads only Error, so it needs at least one row per variant kind, not one per
// text. Rows for the same kind that differ only in their values are how branches get pinned.
// TOggStreams, for example, has four rows: a second stream of another kind, of the same shape, and
// two with different channels or rate, covering "1 channel" and "2 channels".
struct TWording {
  // The variant value under test. Its alternative, counted by index(), is what TableHoldsEveryKind
  // checks for. Its field values are chosen to reach a branch of the wording. TOutOfMemory{(3 <<
  // 20) + 1, 5 << 20} expects 4 MB needed and 5 MB free, so the needed size is rounded up: 3145729
  // bytes gives 4. TOutOfMemory{2 << 20, (1 << 20) - 1} expects 2 MB needed and 0 MB free, so the
  // free size is rounded down: 1048575 bytes gives 0.
  TError Error;
  // English is expected for both classic-text settings. RussianAsAlways keeps the classic texts in
  // English and the rest in Russian. RussianTranslated translates everything. The two reasons are
  // the second line of detail, and an empty string means the kind gives none. In the rows, only
  // errno-bearing kinds with a nonzero code, TFileEndsEarly, TChunkPastEnd, TWrittenNotAsDeclared
  // and TOutOfMemory with sizes give a reason. A code of 0, as in TCannotOpenFile{"-", 0}, or
  // TOutOfMemory{} with no sizes, gives an empty one.
  std::string English, RussianAsAlways, RussianTranslated, ReasonEnglish, ReasonRussian;
};

// Each kind with the values that change its words: standard input and a named file, empty and
// unprintable bytes, the Russian noun after 1, 2-4 and 5 or more, every step, tag and branch.
const std::vector<TWording>& Wordings() {
  // Built once, on the first call to Wordings(), and kept for the rest of the run; both
  // table-driven tests read this one vector. Some rows pin rules that are easy to break. Bytes
  // outside printable ASCII show as "?": "d\x01t\x7F" becomes "d?t?", "\x89PN" becomes "?PN", and
  // a tab in "a\tb" becomes "a?b". Russian noun endings follow the number: 1 байт, 3, 22 and 24
  // байта, 11 and 112 байт. English keeps "bytes" and "channels" even after 1 in these messages.
  static const std::vector<TWording> Table{
      {TCannotOpenFile{"/music/a.wav", ENOENT}, "Cannot open file /music/a.wav",
       "Cannot open file /music/a.wav", "Не удаётся открыть файл /music/a.wav",
       "No such file or directory", "Нет такого файла или каталога"},
      {TCannotOpenFile{"-", 0}, "Cannot open file -", "Cannot open file -",
       "Не удаётся открыть файл -", "", ""},
      {TCannotCreateFile{"/out/b.flac", EACCES}, "Cannot create file /out/b.flac",
       "Cannot create file /out/b.flac", "Не удаётся создать файл /out/b.flac", "Permission denied",
       "Отказано в доступе"},
      {TCannotCreateFile{"/out/c.wav", ENotRegularFile}, "Cannot create file /out/c.wav",
       "Cannot create file /out/c.wav", "Не удаётся создать файл /out/c.wav",
       "Not a regular file (a pipe, device or socket)",
       "Это не обычный файл (канал, устройство или сокет)"},
      {TStreamRead{"/music/a.wav", EIO}, "/music/a.wav: Stream read error",
       "/music/a.wav: Stream read error", "/music/a.wav: Ошибка чтения потока",
       "Input/output error", "Ошибка ввода-вывода"},
      {TStreamRead{"-", 0}, "standard input: Stream read error",
       "стандартный ввод: Stream read error", "стандартный ввод: Ошибка чтения потока", "", ""},
      {TFileEndsEarly{"/music/a.wav", 1234}, "/music/a.wav: Stream read error",
       "/music/a.wav: Stream read error", "/music/a.wav: Ошибка чтения потока",
       "the file ends early, at offset 1234", "файл кончается раньше, на смещении 1234"},
      {TChunkPastEnd{"/music/a.wav", "data", 1000, 992}, "/music/a.wav: Stream read error",
       "/music/a.wav: Stream read error", "/music/a.wav: Ошибка чтения потока",
       "the \"data\" chunk claims 1000 bytes, but the file holds 992 after its header",
       "блок «data» заявляет 1000 байт, а в файле после его заголовка 992 байта"},
      {TChunkPastEnd{"-", std::string("d\x01t\x7F", 4), 2, 1}, "standard input: Stream read error",
       "стандартный ввод: Stream read error", "стандартный ввод: Ошибка чтения потока",
       "the \"d?t?\" chunk claims 2 bytes, but the file holds 1 after its header",
       "блок «d?t?» заявляет 2 байта, а в файле после его заголовка 1 байт"},
      {TStreamWrite{"/out/c.wav", ENOSPC}, "Stream write error", "Stream write error",
       "Ошибка записи потока", "No space left on device",
       "На устройстве не осталось свободного места"},
      {TStreamWrite{"-", EPIPE}, "Stream write error", "Stream write error", "Ошибка записи потока",
       "Broken pipe", "Канал закрыт читающей стороной"},
      {TWrittenNotAsDeclared{"/out/c.wav", 4096, 4000}, "Stream write error", "Stream write error",
       "Ошибка записи потока", "the header promises 4096 bytes, but 4000 were written",
       "заголовок обещает 4096 байт, а записано 4000 байт"},
      {TOutOfMemory{}, "Out of memory", "Out of memory", "Недостаточно памяти", "", ""},
      {TOutOfMemory{1000}, "Out of memory", "Out of memory", "Недостаточно памяти",
       "could not allocate 1000 bytes", "не удалось выделить 1000 байт"},
      {TOutOfMemory{(uint64_t{3} << 20) + 1, uint64_t{5} << 20}, "Out of memory", "Out of memory",
       "Недостаточно памяти", "4 MB of memory are needed, and only 5 MB are free",
       "нужно 4 МБ памяти, а свободно только 5 МБ"},
      {TOutOfMemory{uint64_t{2} << 20, (uint64_t{1} << 20) - 1}, "Out of memory", "Out of memory",
       "Недостаточно памяти", "2 MB of memory are needed, and only 0 MB are free",
       "нужно 2 МБ памяти, а свободно только 0 МБ"},
      {TInvalidFloatingPointOperation{}, "Invalid floating point operation",
       "Invalid floating point operation", "Недопустимая операция с плавающей точкой", "", ""},
      {TFloatingPointDivisionByZero{}, "Floating point division by zero",
       "Floating point division by zero", "Деление на ноль с плавающей точкой", "", ""},
      {TSpoolFailed{"/tmp", TSpoolStep::Create, ENOSPC}, "Cannot create the temporary file in /tmp",
       "Не удаётся создать временный файл в /tmp", "Не удаётся создать временный файл в /tmp",
       "No space left on device", "На устройстве не осталось свободного места"},
      {TSpoolFailed{"/var/tmp", TSpoolStep::Write, EDQUOT},
       "Cannot write the temporary file in /var/tmp",
       "Не удаётся записать временный файл в /var/tmp",
       "Не удаётся записать временный файл в /var/tmp", "Disk quota exceeded",
       "Превышена дисковая квота"},
      {TSpoolFailed{"/tmp", TSpoolStep::Read, EIO}, "Cannot read the temporary file in /tmp",
       "Не удаётся прочитать временный файл в /tmp", "Не удаётся прочитать временный файл в /tmp",
       "Input/output error", "Ошибка ввода-вывода"},
      {TInputIsOutput{"/music/a.wav"}, "/music/a.wav: input file is output file",
       "/music/a.wav: входной файл является и выходным",
       "/music/a.wav: входной файл является и выходным", "", ""},
      {TInputIsOutput{"-"}, "standard input: input file is output file",
       "стандартный ввод: входной файл является и выходным",
       "стандартный ввод: входной файл является и выходным", "", ""},
      {TFileTooShort{"/music/a.wav", 3},
       "/music/a.wav: The file is too short for a WAVE file: 3 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 3 байта",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 3 байта", "", ""},
      {TFileTooShort{"/music/a.wav", 22},
       "/music/a.wav: The file is too short for a WAVE file: 22 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 22 байта",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 22 байта", "", ""},
      {TFileTooShort{"/music/a.wav", 11},
       "/music/a.wav: The file is too short for a WAVE file: 11 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 11 байт",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 11 байт", "", ""},
      {TFileTooShort{"/music/a.wav", 24},
       "/music/a.wav: The file is too short for a WAVE file: 24 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 24 байта",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 24 байта", "", ""},
      {TFileTooShort{"/music/a.wav", 112},
       "/music/a.wav: The file is too short for a WAVE file: 112 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 112 байт",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 112 байт", "", ""},
      {TFileTooShort{"/music/a.wav", 1},
       "/music/a.wav: The file is too short for a WAVE file: 1 bytes",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 1 байт",
       "/music/a.wav: Файл слишком короткий для файла WAVE: 1 байт", "", ""},
      {TNotOfItsType{"/music/a.flac", "FLAC", ""},
       "/music/a.flac: The name says FLAC, but the file is empty",
       "/music/a.flac: Имя говорит о формате FLAC, но файл пуст",
       "/music/a.flac: Имя говорит о формате FLAC, но файл пуст", "", ""},
      {TNotOfItsType{"/music/a.flac", "FLAC", std::string("ID\0\x03", 4)},
       "/music/a.flac: The name says FLAC, but the file begins with \"ID??\", as no format read "
       "here does",
       "/music/a.flac: Имя говорит о формате FLAC, но файл начинается с «ID??», а так не "
       "начинается ни один из читаемых форматов",
       "/music/a.flac: Имя говорит о формате FLAC, но файл начинается с «ID??», а так не "
       "начинается ни один из читаемых форматов",
       "", ""},
      {TNotRiff{"/music/a.wav", "OggS"},
       "/music/a.wav: The file is not a WAVE file: it begins with \"OggS\" instead of \"RIFF\"",
       "/music/a.wav: Файл не является файлом WAVE: он начинается с «OggS» вместо «RIFF»",
       "/music/a.wav: Файл не является файлом WAVE: он начинается с «OggS» вместо «RIFF»", "", ""},
      {TNotRiff{"-", std::string("\x89PN", 3)},
       "standard input: The file is not a WAVE file: it begins with \"?PN\" instead of \"RIFF\"",
       "стандартный ввод: Файл не является файлом WAVE: он начинается с «?PN» вместо «RIFF»",
       "стандартный ввод: Файл не является файлом WAVE: он начинается с «?PN» вместо «RIFF»", "",
       ""},
      {TBigEndianRiff{"/music/a.wav"},
       "/music/a.wav: RIFX files (big-endian WAVE) are not supported",
       "/music/a.wav: Файлы RIFX (WAVE с обратным порядком байтов) не поддерживаются",
       "/music/a.wav: Файлы RIFX (WAVE с обратным порядком байтов) не поддерживаются", "", ""},
      {TNotWave{"/music/a.wav", "AVI "},
       "/music/a.wav: The RIFF file is not a WAVE file: its form type is \"AVI \" instead of "
       "\"WAVE\"",
       "/music/a.wav: Файл RIFF не является файлом WAVE: его тип «AVI » вместо «WAVE»",
       "/music/a.wav: Файл RIFF не является файлом WAVE: его тип «AVI » вместо «WAVE»", "", ""},
      {TNoFormatChunk{"/music/a.wav"}, "/music/a.wav: The WAVE file has no format chunk \"fmt \"",
       "/music/a.wav: В файле WAVE нет блока формата «fmt »",
       "/music/a.wav: В файле WAVE нет блока формата «fmt »", "", ""},
      {TDataBeforeFormat{"/music/a.wav"},
       "/music/a.wav: The data chunk \"data\" comes before the format chunk \"fmt \"",
       "/music/a.wav: Блок данных «data» стоит в файле раньше блока формата «fmt »",
       "/music/a.wav: Блок данных «data» стоит в файле раньше блока формата «fmt »", "", ""},
      {TNoDataChunk{"/music/a.wav"}, "/music/a.wav: The WAVE file has no data chunk \"data\"",
       "/music/a.wav: В файле WAVE нет блока данных «data»",
       "/music/a.wav: В файле WAVE нет блока данных «data»", "", ""},
      {TFormatChunkTooShort{"/music/a.wav", 14},
       "/music/a.wav: The format chunk \"fmt \" is too short: 14 bytes instead of at least 16",
       "/music/a.wav: Блок формата «fmt » слишком короткий: 14 байт вместо не менее 16",
       "/music/a.wav: Блок формата «fmt » слишком короткий: 14 байт вместо не менее 16", "", ""},
      {TFormatChunkTooShort{"/music/a.wav", 1},
       "/music/a.wav: The format chunk \"fmt \" is too short: 1 bytes instead of at least 16",
       "/music/a.wav: Блок формата «fmt » слишком короткий: 1 байт вместо не менее 16",
       "/music/a.wav: Блок формата «fmt » слишком короткий: 1 байт вместо не менее 16", "", ""},
      {TFormatsDiffer{
           "/music/a.wav", 12, 60, {1, 2, 44100, 4, 16, 0, ""}, {3, 2, 48000, 8, 32, 0, ""}},
       "/music/a.wav: The file has two different format chunks \"fmt \": at offset 12 FormatTag = "
       "1 (0x0001), Channels = 2, SampleRate = 44100, BlockAlign = 4, BitsPerSample = 16; at "
       "offset 60 FormatTag = 3 (0x0003), Channels = 2, SampleRate = 48000, BlockAlign = 8, "
       "BitsPerSample = 32",
       "/music/a.wav: В файле два разных блока формата «fmt »: на смещении 12 FormatTag = 1 "
       "(0x0001), Channels = 2, SampleRate = 44100, BlockAlign = 4, BitsPerSample = 16; на "
       "смещении 60 FormatTag = 3 (0x0003), Channels = 2, SampleRate = 48000, BlockAlign = 8, "
       "BitsPerSample = 32",
       "/music/a.wav: В файле два разных блока формата «fmt »: на смещении 12 FormatTag = 1 "
       "(0x0001), Channels = 2, SampleRate = 44100, BlockAlign = 4, BitsPerSample = 16; на "
       "смещении 60 FormatTag = 3 (0x0003), Channels = 2, SampleRate = 48000, BlockAlign = 8, "
       "BitsPerSample = 32",
       "", ""},
      {TFormatsDiffer{"/music/a.wav",
                      12,
                      72,
                      {0xFFFE, 2, 44100, 6, 24, 20, "00000001-0000-0010-8000-00AA00389B71"},
                      {1, 1, 8000, 1, 8, 0, ""}},
       "/music/a.wav: The file has two different format chunks \"fmt \": at offset 12 FormatTag = "
       "65534 (0xFFFE), Channels = 2, SampleRate = 44100, BlockAlign = 6, BitsPerSample = 24, "
       "wValidBitsPerSample = 20, SubFormat = 00000001-0000-0010-8000-00AA00389B71; at offset 72 "
       "FormatTag = 1 (0x0001), Channels = 1, SampleRate = 8000, BlockAlign = 1, BitsPerSample = 8",
       "/music/a.wav: В файле два разных блока формата «fmt »: на смещении 12 FormatTag = 65534 "
       "(0xFFFE), Channels = 2, SampleRate = 44100, BlockAlign = 6, BitsPerSample = 24, "
       "wValidBitsPerSample = 20, SubFormat = 00000001-0000-0010-8000-00AA00389B71; на смещении 72 "
       "FormatTag = 1 (0x0001), Channels = 1, SampleRate = 8000, BlockAlign = 1, BitsPerSample = 8",
       "/music/a.wav: В файле два разных блока формата «fmt »: на смещении 12 FormatTag = 65534 "
       "(0xFFFE), Channels = 2, SampleRate = 44100, BlockAlign = 6, BitsPerSample = 24, "
       "wValidBitsPerSample = 20, SubFormat = 00000001-0000-0010-8000-00AA00389B71; на смещении 72 "
       "FormatTag = 1 (0x0001), Channels = 1, SampleRate = 8000, BlockAlign = 1, BitsPerSample = 8",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0},
       "/music/a.wav: Unsupported format: FormatTag = 0 (0x0000, unknown format); only integer PCM "
       "and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 0 (0x0000, неизвестный формат); "
       "открываются только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 0 (0x0000, неизвестный формат); "
       "открываются только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 2},
       "/music/a.wav: Unsupported format: FormatTag = 2 (0x0002, Microsoft ADPCM); only integer "
       "PCM and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 2 (0x0002, Microsoft ADPCM); "
       "открываются только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 2 (0x0002, Microsoft ADPCM); "
       "открываются только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 3},
       "/music/a.wav: Unsupported format: FormatTag = 3 (0x0003, IEEE float, floating-point "
       "samples); only integer PCM and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 3 (0x0003, IEEE float, отсчёты с "
       "плавающей точкой); открываются только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 3 (0x0003, IEEE float, отсчёты с "
       "плавающей точкой); открываются только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 6},
       "/music/a.wav: Unsupported format: FormatTag = 6 (0x0006, A-law); only integer PCM and IEEE "
       "float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 6 (0x0006, A-law); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 6 (0x0006, A-law); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 7},
       "/music/a.wav: Unsupported format: FormatTag = 7 (0x0007, µ-law); only integer PCM and IEEE "
       "float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 7 (0x0007, µ-law); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 7 (0x0007, µ-law); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x11},
       "/music/a.wav: Unsupported format: FormatTag = 17 (0x0011, IMA ADPCM); only integer PCM and "
       "IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 17 (0x0011, IMA ADPCM); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 17 (0x0011, IMA ADPCM); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x31},
       "/music/a.wav: Unsupported format: FormatTag = 49 (0x0031, GSM 6.10); only integer PCM and "
       "IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 49 (0x0031, GSM 6.10); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 49 (0x0031, GSM 6.10); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x50},
       "/music/a.wav: Unsupported format: FormatTag = 80 (0x0050, MPEG); only integer PCM and IEEE "
       "float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 80 (0x0050, MPEG); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 80 (0x0050, MPEG); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x55},
       "/music/a.wav: Unsupported format: FormatTag = 85 (0x0055, MPEG Layer 3); only integer PCM "
       "and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 85 (0x0055, MPEG Layer 3); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 85 (0x0055, MPEG Layer 3); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x2000},
       "/music/a.wav: Unsupported format: FormatTag = 8192 (0x2000, AC-3); only integer PCM and "
       "IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 8192 (0x2000, AC-3); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 8192 (0x2000, AC-3); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedFormat{"/music/a.wav", 0x1234},
       "/music/a.wav: Unsupported format: FormatTag = 4660 (0x1234, a compressed or special "
       "format); only integer PCM and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 4660 (0x1234, сжатый или особый "
       "формат); открываются только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 4660 (0x1234, сжатый или особый "
       "формат); открываются только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TExtensibleTooShort{"/music/a.wav", 24},
       "/music/a.wav: Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), but "
       "the \"fmt \" chunk is shorter than 40 bytes and names no sub-format",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, "
       "WAVE_FORMAT_EXTENSIBLE), но блок «fmt » короче 40 байт и не называет подформат",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, "
       "WAVE_FORMAT_EXTENSIBLE), но блок «fmt » короче 40 байт и не называет подформат",
       "", ""},
      {TUnsupportedSubFormat{"/music/a.wav", 0x55, "00000055-0000-0010-8000-00AA00389B71", true},
       "/music/a.wav: Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) with "
       "the sub-format 00000055-0000-0010-8000-00AA00389B71 (MPEG Layer 3); only integer PCM and "
       "IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 00000055-0000-0010-8000-00AA00389B71 (MPEG Layer 3); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 00000055-0000-0010-8000-00AA00389B71 (MPEG Layer 3); открываются только "
       "файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedSubFormat{"/music/a.wav", 0x10000, "00010000-0000-0010-8000-00AA00389B71", true},
       "/music/a.wav: Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) with "
       "the sub-format 00010000-0000-0010-8000-00AA00389B71 (unknown sub-format); only integer PCM "
       "and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 00010000-0000-0010-8000-00AA00389B71 (неизвестный подформат); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 00010000-0000-0010-8000-00AA00389B71 (неизвестный подформат); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TUnsupportedSubFormat{"/music/a.wav", 0, "6DBA3190-67BD-11CF-A0F7-0020AFD156E4", false},
       "/music/a.wav: Unsupported format: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) with "
       "the sub-format 6DBA3190-67BD-11CF-A0F7-0020AFD156E4 (unknown sub-format); only integer PCM "
       "and IEEE float files can be opened",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 6DBA3190-67BD-11CF-A0F7-0020AFD156E4 (неизвестный подформат); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "/music/a.wav: Формат не поддерживается: FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE) "
       "с подформатом 6DBA3190-67BD-11CF-A0F7-0020AFD156E4 (неизвестный подформат); открываются "
       "только файлы PCM с целыми отсчётами и IEEE float",
       "", ""},
      {TNoChannels{"/music/a.wav"}, "/music/a.wav: Channels = 0: the file has no channel",
       "/music/a.wav: Число каналов Channels = 0: в файле нет ни одного канала",
       "/music/a.wav: Число каналов Channels = 0: в файле нет ни одного канала", "", ""},
      {TUnsupportedBits{"/music/a.wav", 40, false},
       "/music/a.wav: BitsPerSample = 40 is not supported: samples of 8 to 32 bits can be opened",
       "/music/a.wav: Разрядность BitsPerSample = 40 не поддерживается: открываются отсчёты от 8 "
       "до 32 бит",
       "/music/a.wav: Разрядность BitsPerSample = 40 не поддерживается: открываются отсчёты от 8 "
       "до 32 бит",
       "", ""},
      {TUnsupportedBits{"/music/a.wav", 16, true},
       "/music/a.wav: BitsPerSample = 16 is not supported: floating-point samples of 32 and 64 "
       "bits can be opened",
       "/music/a.wav: Разрядность BitsPerSample = 16 не поддерживается: отсчёты с плавающей точкой "
       "открываются по 32 и 64 бита",
       "/music/a.wav: Разрядность BitsPerSample = 16 не поддерживается: отсчёты с плавающей точкой "
       "открываются по 32 и 64 бита",
       "", ""},
      {TBadBlockAlign{"/music/a.wav", 3, 2, 16, false},
       "/music/a.wav: BlockAlign = 3 does not fit Channels = 2 and BitsPerSample = 16: expected "
       "Channels x 2 to 4 bytes",
       "/music/a.wav: Размер кадра BlockAlign = 3 не подходит к Channels = 2 и BitsPerSample = 16: "
       "ожидается Channels × 2…4 байт",
       "/music/a.wav: Размер кадра BlockAlign = 3 не подходит к Channels = 2 и BitsPerSample = 16: "
       "ожидается Channels × 2…4 байт",
       "", ""},
      {TBadBlockAlign{"/music/a.wav", 6, 2, 32, true},
       "/music/a.wav: BlockAlign = 6 does not fit Channels = 2 and BitsPerSample = 32: expected "
       "Channels x 4 bytes",
       "/music/a.wav: Размер кадра BlockAlign = 6 не подходит к Channels = 2 и BitsPerSample = 32: "
       "ожидается Channels × 4 байт",
       "/music/a.wav: Размер кадра BlockAlign = 6 не подходит к Channels = 2 и BitsPerSample = 32: "
       "ожидается Channels × 4 байт",
       "", ""},
      {TBadBlockAlign{"/music/a.wav", 7, 2, 12, false},
       "/music/a.wav: BlockAlign = 7 does not fit Channels = 2 and BitsPerSample = 12: expected "
       "Channels x 2 to 4 bytes",
       "/music/a.wav: Размер кадра BlockAlign = 7 не подходит к Channels = 2 и BitsPerSample = 12: "
       "ожидается Channels × 2…4 байт",
       "/music/a.wav: Размер кадра BlockAlign = 7 не подходит к Channels = 2 и BitsPerSample = 12: "
       "ожидается Channels × 2…4 байт",
       "", ""},
      {TValidBitsPastContainer{"/music/a.wav", 20, 16},
       "/music/a.wav: wValidBitsPerSample = 20 is more than a sample of BitsPerSample = 16 holds",
       "/music/a.wav: Значащих бит wValidBitsPerSample = 20 больше, чем вмещает отсчёт "
       "BitsPerSample = 16",
       "/music/a.wav: Значащих бит wValidBitsPerSample = 20 больше, чем вмещает отсчёт "
       "BitsPerSample = 16",
       "", ""},
      {TZeroSampleRate{"/music/a.wav"}, "/music/a.wav: SampleRate = 0",
       "/music/a.wav: Частота дискретизации SampleRate = 0",
       "/music/a.wav: Частота дискретизации SampleRate = 0", "", ""},
      {TFrameTooWide{"/music/a.wav", 131072, 32768, 32},
       "/music/a.wav: A frame of Channels = 32768 samples of BitsPerSample = 32 bits takes 131072 "
       "bytes, more than the 65535 that BlockAlign holds",
       "/music/a.wav: Кадр из Channels = 32768 отсчётов по BitsPerSample = 32 бит занимает 131072 "
       "байт, а поле BlockAlign вмещает не более 65535",
       "/music/a.wav: Кадр из Channels = 32768 отсчётов по BitsPerSample = 32 бит занимает 131072 "
       "байт, а поле BlockAlign вмещает не более 65535",
       "", ""},
      {TByteRateTooLarge{"/music/a.wav", 5000000000},
       "/music/a.wav: SampleRate x BlockAlign = 5000000000 bytes a second does not fit the 32-bit "
       "ByteRate field",
       "/music/a.wav: Поток SampleRate × BlockAlign = 5000000000 байт в секунду не помещается в "
       "32-битное поле ByteRate",
       "/music/a.wav: Поток SampleRate × BlockAlign = 5000000000 байт в секунду не помещается в "
       "32-битное поле ByteRate",
       "", ""},
      {TDs64Missing{"/music/a.wav", "RF64"},
       "/music/a.wav: The RF64 file has no \"ds64\" chunk with its 64-bit sizes",
       "/music/a.wav: В файле RF64 нет блока «ds64» с 64-битными размерами",
       "/music/a.wav: В файле RF64 нет блока «ds64» с 64-битными размерами", "", ""},
      {TDs64Missing{"/music/a.wav", "BW64"},
       "/music/a.wav: The BW64 file has no \"ds64\" chunk with its 64-bit sizes",
       "/music/a.wav: В файле BW64 нет блока «ds64» с 64-битными размерами",
       "/music/a.wav: В файле BW64 нет блока «ds64» с 64-битными размерами", "", ""},
      {TBadFactor{7, 2, 5}, "The factor 7 is outside 2 to 5", "Множитель 7 вне пределов от 2 до 5",
       "Множитель 7 вне пределов от 2 до 5", "", ""},
      {TBadFactor{0.125, 0.25, 4}, "The factor 0.125 is outside 0.25 to 4",
       "Множитель 0,125 вне пределов от 0,25 до 4", "Множитель 0,125 вне пределов от 0,25 до 4", "",
       ""},
      {TBadFactor{-0.00001, 0.25, 4}, "The factor 0 is outside 0.25 to 4",
       "Множитель 0 вне пределов от 0,25 до 4", "Множитель 0 вне пределов от 0,25 до 4", "", ""},
      {TBadFactor{1.23456, 2, 5}, "The factor 1.2346 is outside 2 to 5",
       "Множитель 1,2346 вне пределов от 2 до 5", "Множитель 1,2346 вне пределов от 2 до 5", "",
       ""},
      {TTooManyFrames{uint64_t{1} << 40, 4, 5},
       "The sound is too large: 1099511627776 frames of 4 bytes, slowed down 5 times",
       "Звук слишком велик: 1099511627776 кадров по 4 байт, замедленные в 5 раз",
       "Звук слишком велик: 1099511627776 кадров по 4 байт, замедленные в 5 раз", "", ""},
      {TFramesOutOfRange{10, 5, 12}, "Frames 10 to 15 lie outside a sound of 12 frames",
       "Кадры с 10 по 15 вне звука из 12 кадров", "Кадры с 10 по 15 вне звука из 12 кадров", "",
       ""},
      {TNoFrameSource{}, "No source of frames", "Нет источника кадров", "Нет источника кадров", "",
       ""},
      {TBadTime{"1:x"},
       "\"1:x\" is no position in a sound: write seconds (1.5), m:ss.mmm, h:mm:ss.mmm or frames "
       "(44100f)",
       "«1:x» — не место в звуке: нужны секунды (1.5), м:сс.ммм, ч:мм:сс.ммм или кадры (44100f)",
       "«1:x» — не место в звуке: нужны секунды (1.5), м:сс.ммм, ч:мм:сс.ммм или кадры (44100f)",
       "", ""},
      {TBadTime{std::string("a\tb", 3)},
       "\"a?b\" is no position in a sound: write seconds (1.5), m:ss.mmm, h:mm:ss.mmm or frames "
       "(44100f)",
       "«a?b» — не место в звуке: нужны секунды (1.5), м:сс.ммм, ч:мм:сс.ммм или кадры (44100f)",
       "«a?b» — не место в звуке: нужны секунды (1.5), м:сс.ммм, ч:мм:сс.ммм или кадры (44100f)",
       "", ""},
      {TPassageOrder{"2", "1.5"}, "The passage's end, 1.5, does not come after its start, 2",
       "Конец отрывка, 1.5, не позже его начала, 2", "Конец отрывка, 1.5, не позже его начала, 2",
       "", ""},
      {TPassagePastEnd{44100, 1000},
       "The passage starts at frame 44100, but the sound has only 1000 frames",
       "Отрывок начинается с кадра 44100, а в звуке только 1000 кадров",
       "Отрывок начинается с кадра 44100, а в звуке только 1000 кадров", "", ""},
      {TCannotDecode{"/music/a.flac", "FLAC", "Error in FLAC decoder."},
       "/music/a.flac: FLAC: the file cannot be decoded (libsndfile: Error in FLAC decoder.)",
       "/music/a.flac: FLAC: файл не декодируется (libsndfile: Error in FLAC decoder.)",
       "/music/a.flac: FLAC: файл не декодируется (libsndfile: Error in FLAC decoder.)", "", ""},
      {TCannotDecode{"-", "MP3", "bad frame"},
       "standard input: MP3: the file cannot be decoded (libsndfile: bad frame)",
       "стандартный ввод: MP3: файл не декодируется (libsndfile: bad frame)",
       "стандартный ввод: MP3: файл не декодируется (libsndfile: bad frame)", "", ""},
      {TDecodedEndsEarly{"/music/a.flac", "FLAC", 100, 200, ""},
       "/music/a.flac: FLAC: the data ends early: 100 of the 200 frames the header promises decode",
       "/music/a.flac: FLAC: данные кончаются раньше: декодируется 100 из 200 кадров, обещанных "
       "заголовком",
       "/music/a.flac: FLAC: данные кончаются раньше: декодируется 100 из 200 кадров, обещанных "
       "заголовком",
       "", ""},
      {TDecodedEndsEarly{"/music/a.ogg", "Ogg Vorbis", 1, 2, "Unexpected end"},
       "/music/a.ogg: Ogg Vorbis: the data ends early: 1 of the 2 frames the header promises "
       "decode (libsndfile: Unexpected end)",
       "/music/a.ogg: Ogg Vorbis: данные кончаются раньше: декодируется 1 из 2 кадров, обещанных "
       "заголовком (libsndfile: Unexpected end)",
       "/music/a.ogg: Ogg Vorbis: данные кончаются раньше: декодируется 1 из 2 кадров, обещанных "
       "заголовком (libsndfile: Unexpected end)",
       "", ""},
      {TOggStreams{"/music/a.ogg", "Ogg Vorbis", 2, 44100, 0, 0, 5000},
       "/music/a.ogg: Ogg Vorbis: a second stream begins at offset 5000, of another kind; only "
       "files of one stream can be read",
       "/music/a.ogg: Ogg Vorbis: на смещении 5000 начинается второй поток другого вида; читаются "
       "только файлы из одного потока",
       "/music/a.ogg: Ogg Vorbis: на смещении 5000 начинается второй поток другого вида; читаются "
       "только файлы из одного потока",
       "", ""},
      {TOggStreams{"/music/a.ogg", "Ogg Vorbis", 2, 44100, 2, 44100, 5000},
       "/music/a.ogg: Ogg Vorbis: a second stream begins at offset 5000; only files of one stream "
       "can be read",
       "/music/a.ogg: Ogg Vorbis: на смещении 5000 начинается второй поток; читаются только файлы "
       "из одного потока",
       "/music/a.ogg: Ogg Vorbis: на смещении 5000 начинается второй поток; читаются только файлы "
       "из одного потока",
       "", ""},
      {TOggStreams{"/music/a.opus", "Ogg Opus", 1, 48000, 2, 44100, 7},
       "/music/a.opus: Ogg Opus: a second stream begins at offset 7 (2 channels at 44100 Hz), the "
       "first has 1 channel at 48000 Hz; only files of one stream can be read",
       "/music/a.opus: Ogg Opus: на смещении 7 начинается второй поток (каналов: 2, частота 44100 "
       "Гц), а у первого каналов: 1, частота 48000 Гц; читаются только файлы из одного потока",
       "/music/a.opus: Ogg Opus: на смещении 7 начинается второй поток (каналов: 2, частота 44100 "
       "Гц), а у первого каналов: 1, частота 48000 Гц; читаются только файлы из одного потока",
       "", ""},
      {TOggStreams{"/music/a.opus", "Ogg Opus", 2, 48000, 1, 8000, 7},
       "/music/a.opus: Ogg Opus: a second stream begins at offset 7 (1 channel at 8000 Hz), the "
       "first has 2 channels at 48000 Hz; only files of one stream can be read",
       "/music/a.opus: Ogg Opus: на смещении 7 начинается второй поток (каналов: 1, частота 8000 "
       "Гц), а у первого каналов: 2, частота 48000 Гц; читаются только файлы из одного потока",
       "/music/a.opus: Ogg Opus: на смещении 7 начинается второй поток (каналов: 1, частота 8000 "
       "Гц), а у первого каналов: 2, частота 48000 Гц; читаются только файлы из одного потока",
       "", ""},
      {TTypeCannotHold{"/out/a.opus", "Opus", TCannotHoldWhat::SampleRate, 44100,
                       "8000, 12000, 16000, 24000, 48000", "WAVE, FLAC"},
       "/out/a.opus: Opus cannot hold a sound of 44100 Hz without resampling: it takes 8000, "
       "12000, 16000, "
       "24000, 48000 Hz only; WAVE, FLAC can hold it",
       "/out/a.opus: Opus не может хранить звук с частотой 44100 Гц без передискретизации: он "
       "принимает только "
       "8000, 12000, 16000, 24000, 48000 Гц; его могут хранить WAVE, FLAC",
       "/out/a.opus: Opus не может хранить звук с частотой 44100 Гц без передискретизации: он "
       "принимает только "
       "8000, 12000, 16000, 24000, 48000 Гц; его могут хранить WAVE, FLAC",
       "", ""},
      {TTypeCannotHold{"/out/a.mp3", "MP3", TCannotHoldWhat::Channels, 1, "2", ""},
       "/out/a.mp3: MP3 cannot hold 1 channels: it takes at most 2",
       "/out/a.mp3: MP3 не может хранить звук из 1 канала: он принимает не больше 2",
       "/out/a.mp3: MP3 не может хранить звук из 1 канала: он принимает не больше 2", "", ""},
      {TTypeCannotHold{"/out/a.mp3", "MP3", TCannotHoldWhat::Channels, 11, "2", "WAVE"},
       "/out/a.mp3: MP3 cannot hold 11 channels: it takes at most 2; WAVE can hold it",
       "/out/a.mp3: MP3 не может хранить звук из 11 каналов: он принимает не больше 2; его могут "
       "хранить WAVE",
       "/out/a.mp3: MP3 не может хранить звук из 11 каналов: он принимает не больше 2; его могут "
       "хранить WAVE",
       "", ""},
      {TTypeCannotHold{"/out/a.mp3", "MP3", TCannotHoldWhat::Channels, 21, "2", "WAVE"},
       "/out/a.mp3: MP3 cannot hold 21 channels: it takes at most 2; WAVE can hold it",
       "/out/a.mp3: MP3 не может хранить звук из 21 канала: он принимает не больше 2; его могут "
       "хранить WAVE",
       "/out/a.mp3: MP3 не может хранить звук из 21 канала: он принимает не больше 2; его могут "
       "хранить WAVE",
       "", ""},
      {TTypeCannotHold{"/out/a.mp3", "MP3", TCannotHoldWhat::Channels, 3, "2", "WAVE, FLAC"},
       "/out/a.mp3: MP3 cannot hold 3 channels: it takes at most 2; WAVE, FLAC can hold it",
       "/out/a.mp3: MP3 не может хранить звук из 3 каналов: он принимает не больше 2; его могут "
       "хранить WAVE, "
       "FLAC",
       "/out/a.mp3: MP3 не может хранить звук из 3 каналов: он принимает не больше 2; его могут "
       "хранить WAVE, "
       "FLAC",
       "", ""},
      {TTypeCannotHold{"/out/a.flac", "FLAC", TCannotHoldWhat::Other, 0, "too many channels",
                       "WAVE"},
       "/out/a.flac: FLAC cannot hold this sound (too many channels); WAVE can hold it",
       "/out/a.flac: FLAC не может хранить этот звук (too many channels); его могут хранить WAVE",
       "/out/a.flac: FLAC не может хранить этот звук (too many channels); его могут хранить WAVE",
       "", ""},
      {TTypeNeedsSeeking{"-", "AIFF", "WAVE, FLAC, Ogg Vorbis"},
       "standard output: AIFF cannot be written to a pipe: its header is finished only at the end; "
       "write it to a "
       "file, or choose one of WAVE, FLAC, Ogg Vorbis",
       "стандартный вывод: AIFF нельзя записать в канал: его заголовок дописывается только в "
       "конце; запишите его в "
       "файл или выберите один из форматов WAVE, FLAC, Ogg Vorbis",
       "стандартный вывод: AIFF нельзя записать в канал: его заголовок дописывается только в "
       "конце; запишите его в "
       "файл или выберите один из форматов WAVE, FLAC, Ogg Vorbis",
       "", ""},
      {TUnknownFileType{"/out/a.xyz", "xyz", ".wav, .flac"},
       "/out/a.xyz: The extension \"xyz\" names no format a sound is saved in; the known "
       "extensions are .wav, .flac",
       "/out/a.xyz: Расширение «xyz» не называет ни один формат, в котором сохраняется звук; "
       "известные расширения: .wav, .flac",
       "/out/a.xyz: Расширение «xyz» не называет ни один формат, в котором сохраняется звук; "
       "известные расширения: .wav, .flac",
       "", ""},
      {TEncoderFailed{"/out/a.mp3", "MP3", "lame said no"},
       "/out/a.mp3: The MP3 encoder failed: lame said no",
       "/out/a.mp3: Ошибка кодировщика MP3: lame said no",
       "/out/a.mp3: Ошибка кодировщика MP3: lame said no", "", ""},
      {TPartPastEnd{"/in/a.aiff", "AIFF", TPartKind::Chunk, "SSND", 54, 176408, 105781},
       "/in/a.aiff: AIFF: the file ends early: the chunk \"SSND\" at offset 54 needs 176408 bytes, "
       "but the file holds only 105781 from there",
       "/in/a.aiff: AIFF: файл обрывается: блоку «SSND» на смещении 54 нужно 176408 байт, а в "
       "файле с этого места только 105781 байт",
       "/in/a.aiff: AIFF: файл обрывается: блоку «SSND» на смещении 54 нужно 176408 байт, а в "
       "файле с этого места только 105781 байт",
       "", ""},
      {TPartPastEnd{"/in/a.ogg", "Ogg Vorbis", TPartKind::Page, "", 4096, 4200, 100},
       "/in/a.ogg: Ogg Vorbis: the file ends early: the Ogg page at offset 4096 needs 4200 bytes, "
       "but the file holds only 100 from there",
       "/in/a.ogg: Ogg Vorbis: файл обрывается: странице Ogg на смещении 4096 нужно 4200 байт, а в "
       "файле с этого места только 100 байт",
       "/in/a.ogg: Ogg Vorbis: файл обрывается: странице Ogg на смещении 4096 нужно 4200 байт, а в "
       "файле с этого места только 100 байт",
       "", ""},
      {TPartMissing{"/in/a.caf", "CAF", TPartKind::Chunk, "data"},
       "/in/a.caf: CAF: the file has no chunk \"data\"", "/in/a.caf: CAF: в файле нет блока «data»",
       "/in/a.caf: CAF: в файле нет блока «data»", "", ""},
      {THeaderField{"/in/a.aiff", "AIFF", "COMM", "numChannels", "1000", 1, 256},
       "/in/a.aiff: AIFF: COMM says numChannels = 1000, and a sound is read only from 1 to 256",
       "/in/a.aiff: AIFF: в COMM поле numChannels = 1000, а звук читается только при значениях от "
       "1 до 256",
       "/in/a.aiff: AIFF: в COMM поле numChannels = 1000, а звук читается только при значениях от "
       "1 до 256",
       "", ""},
      {TOggUnended{"/in/a.ogg", "Ogg Vorbis", 40960},
       "/in/a.ogg: Ogg Vorbis: the file ends early: its last page, at offset 40960, does not end "
       "the stream (it has no end-of-stream flag)",
       "/in/a.ogg: Ogg Vorbis: файл обрывается: его последняя страница, на смещении 40960, не "
       "завершает поток (на ней нет флага конца потока)",
       "/in/a.ogg: Ogg Vorbis: файл обрывается: его последняя страница, на смещении 40960, не "
       "завершает поток (на ней нет флага конца потока)",
       "", ""},
      {TFramesDisagree{"/in/a.flac", "FLAC", 175400, 176400},
       "/in/a.flac: FLAC: STREAMINFO says the sound has 175400 frames, but its frames hold 176400",
       "/in/a.flac: FLAC: по STREAMINFO в звуке 175400 кадров, а кадры файла содержат 176400",
       "/in/a.flac: FLAC: по STREAMINFO в звуке 175400 кадров, а кадры файла содержат 176400", "",
       ""},
      {TInternalError{"/in/a.wav"}, "/in/a.wav: internal error",
       "/in/a.wav: внутренняя ошибка программы", "/in/a.wav: внутренняя ошибка программы", "", ""},
      {TInternalError{""}, "internal error", "внутренняя ошибка программы",
       "внутренняя ошибка программы", "", ""},
      {TOutputClosed{}, "standard output is closed", "стандартный вывод закрыт",
       "стандартный вывод закрыт", "", ""},
      {TStopped{}, "Stopped", "Остановлено", "Остановлено", "", ""},
  };
  // The table is returned by const reference to the function-local static, so callers share one
  // copy for the whole run. They must not outlive the program's static destruction. Since the
  // vector is const, a test cannot change a row for a later test.
  return Table;
}

// Fixture shared by the three tests. Its only job is to fix the C library's locale before each
// test, so number formatting inside the message code does not depend on the locale the test runner
// happens to start with.
class ErrorText : public testing::Test {
 protected:
  // setlocale with LC_ALL switches every category, including LC_NUMERIC, for the whole process.
  // C.UTF-8 writes numbers with a decimal point. The Russian rows expect "0,125" and "1,2346",
  // while TPassageOrder keeps "1.5" and "2" exactly as typed. So the comma has to come from the
  // Russian wording code, not from the locale. If the named locale is not installed, setlocale
  // returns null and the locale stays as it was. The return value is not checked.
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

// Walks every row and checks all six texts a row pins. These are the message in English, given
// both with and without the classic-text setting; the message in Russian under both settings; and
// the reason in each language. One failing expectation does not stop the loop, so a single run
// lists every text that changed.
TEST_F(ErrorText, WordsEveryKindAsBefore) {
  // Iterates by const reference over the shared static table. Rows are visited in table order,
  // which has no effect on the results because each row is checked on its own.
  for (const TWording& w : Wordings()) {
    // Labels every failure in this iteration with the row's English message. That label does not
    // always identify the row. All three TOutOfMemory rows read "Out of memory", and TStreamRead,
    // TFileEndsEarly and TChunkPastEnd for /music/a.wav all read "/music/a.wav: Stream read
    // error". For those, the expected and actual values in the failure, or the reason text, tell
    // the rows apart.
    SCOPED_TRACE(w.English);
    // The call with only the language must give the same English text as the explicit Translated
    // call on the next line. This pins that English output does not vary with whatever the third
    // parameter defaults to. The rows also show how a name is shown: "-" reads "standard input" in
    // TStreamRead, TInputIsOutput and TNotRiff, but stays "-" in TCannotOpenFile.
    EXPECT_EQ(ErrorMessage(w.Error, TLanguage::English), w.English);
    // In English the classic-text setting must change nothing. Every row therefore has one English
    // string used for both calls, and a new kind cannot give a different English text under
    // Translated without failing here.
    EXPECT_EQ(ErrorMessage(w.Error, TLanguage::English, TClassicTexts::Translated), w.English);
    // The window's Russian keeps the classic texts in English. These are the rows for file open
    // and create, stream read and write, out of memory and the two floating-point kinds, where
    // RussianAsAlways equals the English message. The standard-input name is still Russian there:
    // TStreamRead{"-", 0} expects "стандартный ввод: Stream read error". Every other kind,
    // including TSpoolFailed, reads the same Russian under both settings.
    EXPECT_EQ(ErrorMessage(w.Error, TLanguage::Russian, TClassicTexts::AsAlways),
              w.RussianAsAlways);
    // The batch program's Russian translates the classic texts as well. For example, "Stream read
    // error" becomes "Ошибка чтения потока" and "Out of memory" becomes "Недостаточно памяти". For
    // every non-classic row this string is identical to RussianAsAlways, so a change to a
    // non-classic Russian text must be made in both columns.
    EXPECT_EQ(ErrorMessage(w.Error, TLanguage::Russian, TClassicTexts::Translated),
              w.RussianTranslated);
    // The reason does not take a classic-text setting and depends only on the error and the
    // language. For errno-bearing kinds it is the system text for the stored code: ENOENT gives
    // "No such file or directory", matching SystemErrorText below. For
    // TChunkPastEnd{"/music/a.wav", "data", 1000, 992} it spells out the sizes: 1000 bytes
    // claimed, 992 present after the chunk header.
    EXPECT_EQ(ErrorReason(w.Error, TLanguage::English), w.ReasonEnglish);
    // The Russian reason uses the same noun rules as the messages. TChunkPastEnd with 2 and 1
    // expects "2 байта" and "1 байт", and with 992 expects "992 байта". TWrittenNotAsDeclared
    // expects "4096 байт" and "4000 байт". The TOutOfMemory sizes are in МБ with the same rounding
    // as in English: 4 needed, 0 free.
    EXPECT_EQ(ErrorReason(w.Error, TLanguage::Russian), w.ReasonRussian);
  }
}

// Pins SystemErrorText for the error codes the program may report, plus its project-defined
// ENotRegularFile and one code with no text of its own. The English column matches the usual glibc
// strerror wording. The Russian column is its own table, and some codes share a line there: EMFILE
// and ENFILE both read "Слишком много открытых файлов", ENXIO and ENODEV both read "Нет такого
// устройства".
TEST_F(ErrorText, WordsSystemErrorsAsBefore) {
  // Local row type. It exists only for the brace list below, so its rows stay next to the loop
  // that reads them.
  struct TCase {
    // The code passed to SystemErrorText. The codes are the errno macros from <cerrno>,
    // ENotRegularFile, and the literal 4000, chosen to be a code with no known text.
    int Code;
    // Plain C strings are enough because EXPECT_EQ compares the returned std::string against them
    // by content. A null pointer here would not compare as an empty string, so every row gives
    // both texts.
    const char *English, *Russian;
  };
  // Loops over a std::initializer_list<TCase> built from the braced rows; the TCase{…} spelling
  // lets the element type be deduced. The list's backing array lives until the loop ends. Every
  // row is checked in both languages, and a failure does not stop the rest.
  for (const TCase& c : {
           // ENotRegularFile is not a standard errno macro but is handled like one. The same text
           // appears as the TCannotCreateFile reason in the wording table. Both places must change
           // together, or one of the two tests fails.
           TCase{ENotRegularFile, "Not a regular file (a pipe, device or socket)",
                 "Это не обычный файл (канал, устройство или сокет)"},
           TCase{ENOENT, "No such file or directory", "Нет такого файла или каталога"},
           TCase{EACCES, "Permission denied", "Отказано в доступе"},
           TCase{EPERM, "Operation not permitted", "Операция не позволена"},
           TCase{EISDIR, "Is a directory", "Это каталог"},
           TCase{ENOTDIR, "Not a directory", "Часть пути не является каталогом"},
           TCase{EROFS, "Read-only file system", "Файловая система доступна только для чтения"},
           TCase{ENOSPC, "No space left on device", "На устройстве не осталось свободного места"},
           TCase{EDQUOT, "Disk quota exceeded", "Превышена дисковая квота"},
           TCase{EFBIG, "File too large", "Файл слишком велик: превышен предел размера файла"},
           TCase{EIO, "Input/output error", "Ошибка ввода-вывода"},
           TCase{EMFILE, "Too many open files", "Слишком много открытых файлов"},
           TCase{ENFILE, "Too many open files in system", "Слишком много открытых файлов"},
           TCase{ENAMETOOLONG, "File name too long", "Слишком длинное имя файла"},
           TCase{ELOOP, "Too many levels of symbolic links",
                 "Слишком много уровней символьных ссылок"},
           TCase{ENOMEM, "Cannot allocate memory", "Недостаточно памяти"},
           TCase{EAGAIN, "Resource temporarily unavailable", "Ресурс временно недоступен"},
           TCase{EBUSY, "Device or resource busy", "Устройство или ресурс заняты"},
           TCase{ETXTBSY, "Text file busy", "Файл занят"},
           TCase{EEXIST, "File exists", "Файл уже существует"},
           TCase{EINVAL, "Invalid argument", "Недопустимый аргумент"},
           TCase{EPIPE, "Broken pipe", "Канал закрыт читающей стороной"},
           TCase{ENXIO, "No such device or address", "Нет такого устройства"},
           TCase{ENODEV, "No such device", "Нет такого устройства"},
           TCase{ESPIPE, "Illegal seek", "Позиционирование невозможно: это канал"},
           TCase{EXDEV, "Invalid cross-device link",
                 "Ссылка между разными файловыми системами невозможна"},
           TCase{EOPNOTSUPP, "Operation not supported", "Операция не поддерживается"},
           TCase{EBADF, "Bad file descriptor", "Системная ошибка 9 (Bad file descriptor)"},
           TCase{4000, "System error 4000", "Системная ошибка 4000 (System error 4000)"},
       }) {
    // The code is streamed after the check, so a failing row shows its numeric errno alongside the
    // texts. That number depends on the platform, and the English texts here assume glibc wording.
    // Code 4000 has no entry and expects the fallback "System error 4000", showing the fallback
    // keeps the number.
    EXPECT_EQ(SystemErrorText(c.Code, TLanguage::English), c.English) << c.Code;
    // Codes missing from the Russian table expect the Russian fallback with the English text in
    // parentheses. With code 4000, the English fallback "System error 4000" is wrapped into
    // "Системная ошибка 4000 (System error 4000)". The EBADF row hard-codes 9 in the expected
    // string. It holds only where EBADF equals 9, as it does on Linux.
    EXPECT_EQ(SystemErrorText(c.Code, TLanguage::Russian), c.Russian) << c.Code;
  }
}

// A kind added to TError without its rows above would go unpinned.
TEST_F(ErrorText, TableHoldsEveryKind) {
  // Collects the variant index of every row. It is a set, so several rows of one kind count once.
  std::set<size_t> Held;
  // TError::index() is the zero-based position of the row's alternative in the variant's type
  // list. It follows declaration order, so reordering the alternatives renumbers the kinds without
  // breaking this check.
  for (const TWording& w : Wordings()) Held.insert(w.Error.index());
  // variant_size_v is the number of alternatives, so indices 0 to size − 1 are exactly the kinds
  // that exist. Adding an alternative raises the bound by one, and this loop then demands a row
  // for it.
  for (size_t Kind = 0; Kind < std::variant_size_v<TError>; ++Kind) {
    // Fails once for each kind with no row and names its index. The index counts alternatives in
    // declaration order from 0, which locates the kind to add a row for. std::set::contains needs
    // C++20.
    EXPECT_TRUE(Held.contains(Kind))
        << "kind " << Kind
        << " of TError (sound/Errors.h, counted from 0) has no row in Wordings()";
  }
}

}  // namespace
