// The batch program's help: what it does, its types and options, and one line an operation from
// the registry, so that a new operation is described where it is defined.
#include <algorithm>

#include "cli/CommandLine.h"

namespace {

// Ends with the "Operations:" heading because UsageText appends one line per registered operation
// directly after it. The type table and quality notes above are written by hand, not built from
// FileTypes(), so they need editing whenever a type changes.
const char* const EnglishUsage =
    "Usage: sonoflex-cli INPUT OUTPUT [--from T] [--to T] [OPERATION ...] [--type NAME] [--quality "
    "Q]\n"
    "       sonoflex-cli --help | --version\n"
    "\n"
    "Reads the sound file INPUT (WAVE, FLAC, Ogg Vorbis or Opus, MP3, AIFF, CAF, W64 and the\n"
    "rest libsndfile reads, known by its first bytes), applies the operations in the order\n"
    "given and saves the result to OUTPUT in the type its extension names (--type NAME for\n"
    "another, or for -):\n"
    "  wav   .wav .wave         WAVE, a plain 44-byte header (no extension, and -, too)\n"
    "  flac  .flac              FLAC, lossless; float and 32-bit samples become 24-bit\n"
    "  ogg   .ogg .oga          Ogg Vorbis\n"
    "  opus  .opus              Opus; rates it lacks become 48000 Hz\n"
    "  mp3   .mp3               MP3, one or two channels; rates LAME lacks become the nearest\n"
    "                           above, up to 48000 Hz\n"
    "  aiff  .aiff .aif .aifc   AIFF (AIFF-C for float), lossless; not to a pipe\n"
    "Title, artist, album, date, comment and track number travel where the type holds them.\n"
    "--quality Q, from 0 to 1: Ogg Vorbis Q x 10 is oggenc's -q (default 0.6, about\n"
    "190 kbit/s for stereo); Opus about 8 + 248 x Q kbit/s a channel (default 0.25, about\n"
    "70); MP3 LAME's VBR -V 10 - 10 x Q (default 0.8, -V 2, about 190 kbit/s); FLAC how\n"
    "hard it compresses, Q x 8 being flac's level (default 0.625, level 5), the sound the same.\n"
    "Samples clipped to fit the type are counted on standard error, and so is a rate it lacks,\n"
    "resampled by libsoxr. More channels than the type holds are refused before anything is\n"
    "written, naming the types that can hold them.\n"
    "OUTPUT is replaced only once the new file is complete; an existing OUTPUT is\n"
    "overwritten without asking.\n"
    "INPUT - (or /dev/stdin) reads standard input, OUTPUT - (or /dev/stdout) writes standard\n"
    "output. The sound streams from INPUT to OUTPUT in small blocks, so memory stays small\n"
    "whatever its size.\n"
    "A pipe on standard input streams too, unless the operations include a reverse: then it\n"
    "is spooled to a temporary file in $TMPDIR (else /tmp) first; an MP3 for a pipe is made\n"
    "there too and sent whole, its LAME header first. A data size the\n"
    "writer left unknown runs to the end of the file or pipe, and such a pipe streams as well;\n"
    "the output's header gets the real sizes, and a pipe on standard output the unknown ones\n"
    "(0xFFFFFFFF).\n"
    "Results of more than 4 GiB are written as RF64; RF64 and BW64 files are read.\n"
    "\n"
    "With --from and --to the operations change only that passage: the frames before and\n"
    "after it are copied unchanged, and so are the bytes of a partial frame at the end.\n"
    "Left out, --from is the start and --to the end of the sound; a --to past the end is\n"
    "the end, as in sox's trim, but the passage must begin inside the sound. T is seconds\n"
    "(1.5 or 90), m:ss.mmm or h:mm:ss.mmm (1:30.250), each to the nearest frame, or a frame\n"
    "number with the suffix f (44100f).\n"
    "\n"
    "Operations:\n";

// Appended after the last operation line; its opening newline leaves a blank line below the list.
// The language rule it states describes MessageLanguage and has to be kept in step with that code
// by hand.
const char* const EnglishUsageEnd =
    "\n"
    "Example:\n"
    "  sonoflex-cli voice.wav out.wav reverse slow-down 2\n"
    "  sonoflex-cli voice.wav out.wav --from 1.5 --to 0:03.250 reverse\n"
    "  sonoflex-cli --quality 0.5 voice.wav out.ogg speed-up 2\n"
    "\n"
    "Messages are in Russian when Russian comes before English among the user's languages:\n"
    "the list in LANGUAGE when it is set, else the first of LC_ALL, LC_MESSAGES and LANG that\n"
    "is set and not empty. They are in English otherwise.\n"
    "\n"
    "Exit status: 0 on success, 1 when the work fails, 2 for a wrong command line.\n";

// Russian counterpart of EnglishUsage, matching it in content; nothing ties the two texts
// together, so a change to one needs the same change in the other.
const char* const RussianUsage =
    "Использование: sonoflex-cli ВХОД ВЫХОД [--from T] [--to T] [ДЕЙСТВИЕ ...] [--type ТИП] "
    "[--quality Q]\n"
    "               sonoflex-cli --help | --version\n"
    "\n"
    "Читает звуковой файл ВХОД (WAVE, FLAC, Ogg Vorbis или Opus, MP3, AIFF, CAF, W64 и прочие,\n"
    "что читает libsndfile, узнавая его по первым байтам), выполняет действия в заданном\n"
    "порядке и сохраняет результат в ВЫХОД в формате, который называет его расширение\n"
    "(--type ТИП для другого или для -):\n"
    "  wav   .wav .wave         WAVE, простой 44-байтовый заголовок (и без расширения, и -)\n"
    "  flac  .flac              FLAC, без потерь; отсчёты float и 32-битные становятся 24-битными\n"
    "  ogg   .ogg .oga          Ogg Vorbis\n"
    "  opus  .opus              Opus; частоты, которых у него нет, становятся 48000 Гц\n"
    "  mp3   .mp3               MP3, один или два канала; частоты, которых нет у LAME,\n"
    "                           становятся ближайшей большей, до 48000 Гц\n"
    "  aiff  .aiff .aif .aifc   AIFF (AIFF-C для float), без потерь; не в канал\n"
    "Название, исполнитель, альбом, дата, комментарий и номер дорожки переносятся, где\n"
    "формат их хранит.\n"
    "--quality Q, от 0 до 1: для Ogg Vorbis Q x 10 - это -q у oggenc (по умолчанию 0.6, около\n"
    "190 кбит/с для стерео); для Opus около 8 + 248 x Q кбит/с на канал (по умолчанию 0.25,\n"
    "около 70); для MP3 - VBR -V 10 - 10 x Q у LAME (по умолчанию 0.8, -V 2, около 190\n"
    "кбит/с); для FLAC - сила сжатия, Q x 8 - уровень flac (по умолчанию 0.625, уровень 5),\n"
    "звук тот же.\n"
    "Отсчёты, обрезанные по пределам формата, считаются и сообщаются в стандартный поток\n"
    "ошибок, как и частота, которой у формата нет и к которой звук приводит libsoxr. Больше\n"
    "каналов, чем хранит формат, отвергается до записи, с названием форматов, которые могут.\n"
    "ВЫХОД заменяется только готовым новым файлом; существующий ВЫХОД перезаписывается без\n"
    "вопроса.\n"
    "ВХОД - (или /dev/stdin) читает стандартный ввод, ВЫХОД - (или /dev/stdout) пишет в\n"
    "стандартный вывод. Звук идёт от ВХОДА к ВЫХОДУ небольшими блоками, и памяти нужно мало\n"
    "при любом размере. Канал на стандартном вводе тоже идёт потоком, если среди действий нет\n"
    "обращения: тогда он сначала сбрасывается во временный файл в $TMPDIR (иначе в /tmp); MP3\n"
    "для канала тоже делается там и отдаётся целиком, заголовком LAME вперёд. Размер данных,\n"
    "оставленный неизвестным, продолжается до конца файла или канала, и такой канал тоже\n"
    "идёт потоком; заголовок ВЫХОДА получает настоящие размеры, а канал на стандартном\n"
    "выводе - неизвестные (0xFFFFFFFF).\n"
    "Результаты больше 4 ГиБ записываются в формате RF64; файлы RF64 и BW64 читаются.\n"
    "\n"
    "С --from и --to действия меняют только этот отрывок: кадры до и после него копируются\n"
    "без изменений, как и байты неполного кадра в конце. Без --from отрывок начинается с\n"
    "начала звука, без --to идёт до его конца; --to за концом означает конец, как в trim у\n"
    "sox, но начинаться отрывок должен внутри звука. T - секунды (1.5 или 90), м:сс.ммм или\n"
    "ч:мм:сс.ммм (1:30.250), до ближайшего кадра, или номер кадра с суффиксом f (44100f).\n"
    "\n"
    "Действия:\n";

// Russian counterpart of EnglishUsageEnd, appended after the operation lines in the same way.
const char* const RussianUsageEnd =
    "\n"
    "Пример:\n"
    "  sonoflex-cli voice.wav out.wav reverse slow-down 2\n"
    "  sonoflex-cli voice.wav out.wav --from 1.5 --to 0:03.250 reverse\n"
    "  sonoflex-cli --quality 0.5 voice.wav out.ogg speed-up 2\n"
    "\n"
    "Сообщения выводятся по-русски, если среди языков пользователя русский стоит раньше\n"
    "английского: это список в LANGUAGE, если он задан, иначе первая из переменных LC_ALL,\n"
    "LC_MESSAGES и LANG, которая задана и не пуста. Иначе сообщения выводятся по-английски.\n"
    "\n"
    "Код выхода: 0 при успехе, 1 при ошибке в работе, 2 при неверной командной строке.\n";

}  // namespace

// Builds the help from the head text, then one line per operation in the order Operations()
// returns them, then the end text. Because each line is built from the registry entry, a new
// operation appears here without any edit to these texts.
std::string UsageText(TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  std::string Text = Ru ? RussianUsage : EnglishUsage;
  for (const TOperationInfo* Operation : Operations()) {
    // The left column: the operation word, then " K" if it takes a factor, then each of its
    // options as " [--name]".
    std::string Name(Operation->Word);
    if (Operation->TakesFactor()) Name += " K";
    for (const TOperationOption& Option : Operation->Options) {
      Name.append(" [--").append(Option.Name).append("]");
    }
    // Pads to at least 14 characters and always adds at least one space, so short entries line up
    // in a column and a long one still gets a gap. "reverse" (7 characters) becomes 14 wide, while
    // a 20-character entry becomes 21.
    Name.resize(std::max<size_t>(Name.size() + 1, 14), ' ');
    // The two-space indent matches the type table in the head text.
    Text.append("  ").append(Name).append(Ru ? Operation->RussianHelp : Operation->EnglishHelp);
    // Each option's help follows the operation's own help after "; --name: ", keeping the whole
    // entry on one line.
    for (const TOperationOption& Option : Operation->Options) {
      Text.append("; --")
          .append(Option.Name)
          .append(": ")
          .append(Ru ? Option.RussianHelp : Option.EnglishHelp);
    }
    Text.append("\n");
  }
  // The end text follows the last operation line directly.
  return Text + (Ru ? RussianUsageEnd : EnglishUsageEnd);
}
