#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdlib>

#include "sonoflex/Version.h"

const char* const VersionText = "sonoflex-cli " SONOFLEX_VERSION "\n";

namespace {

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

TFactor ParseFactor(const TOperationInfo& Operation, const std::vector<std::string>& Words,
                    size_t& i, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  const std::string Word(Operation.Word);
  const TFactorRule& Rule = Operation.Factor;
  const std::string Range =
      TFactorRule::Text(Rule.Min) + (Ru ? " до " : " to ") + TFactorRule::Text(Rule.Max);
  if (++i >= Words.size()) {
    throw EUsageError(Word + (Ru ? ": нужен множитель K от " : " needs a factor K from ") + Range);
  }
  const std::string& Text = Words[i];
  std::optional<TFactor> K = Rule.Parse(Text);
  if (!K) {
    std::string What =
        Rule.Decimals == 0
            ? (Ru ? ": K должен быть целым числом от " : ": K must be an integer from ")
            : (Ru ? ": K должен быть числом от " : ": K must be a number from ");
    What += Range;
    if (Rule.Decimals > 0) {
      What += Ru ? " (не больше " + std::to_string(Rule.Decimals) + " знаков после точки"
                 : " (at most " + std::to_string(Rule.Decimals) + " decimals after a point";
      if (Rule.Semitones) What += Ru ? ", или полутоны: -3st" : ", or semitones: -3st";
      What += ")";
    }
    throw EUsageError(Word + " " + Text + What);
  }
  // Its options follow it, each as --NAME.
  while (i + 1 < Words.size() && Words[i + 1].rfind("--", 0) == 0) {
    const std::string_view Name = std::string_view(Words[i + 1]).substr(2);
    unsigned Bit = 0;
    while (Bit < Operation.Options.size() && Operation.Options[Bit].Name != Name) ++Bit;
    if (Bit == Operation.Options.size()) {
      throw EUsageError(Word + (Ru ? ": неизвестный ключ " : ": unknown option ") + Words[i + 1]);
    }
    K->Options |= 1u << Bit;
    ++i;
  }
  return *K;
}

// A word that an operation takes as an option, or a negative factor ("-2", "-3st"), rather than
// an option of the program.
bool OperationWord(const std::string& Arg) {
  if (Arg.size() > 1 && Arg[0] == '-' && (Arg[1] >= '0' && Arg[1] <= '9')) return true;
  if (Arg.rfind("--", 0) != 0) return false;
  for (const TOperationInfo* Operation : Operations()) {
    for (const TOperationOption& Option : Operation->Options) {
      if (Arg.substr(2) == Option.Name) return true;
    }
  }
  return false;
}

std::string TypeWords() {
  std::string Words;
  for (const TFileTypeInfo& Info : FileTypes()) {
    Words.append(Words.empty() ? "" : ", ").append(Info.Word);
  }
  return Words;
}

// The type OUTPUT is written in, and the quality it takes, as the command line asks.
void ResolveType(TRequest& Request, const std::optional<std::string>& TypeWord,
                 const std::optional<std::string>& QualityText, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  if (TypeWord) {
    const TFileTypeInfo* Info = FindFileType(*TypeWord);
    if (!Info) {
      throw EUsageError((Ru ? "неизвестный тип " : "unknown type ") + *TypeWord +
                        (Ru ? "; типы: " : "; the types are ") + TypeWords());
    }
    Request.Type = Info->Type;
  } else if (const auto ByName = FileTypeForName(Request.Output)) {
    Request.Type = *ByName;
  } else {
    const std::string Extension(ExtensionOf(Request.Output));
    throw EUsageError(Ru ? "расширение ВЫХОДА «" + Extension + "» не называет тип; известные: " +
                               KnownExtensions() + ", или укажите --type " + TypeWords()
                         : "OUTPUT's extension \"" + Extension +
                               "\" names no type; the known ones are " + KnownExtensions() +
                               ", or give --type " + TypeWords());
  }
  if (!QualityText) return;
  const TFileTypeInfo& Info = FileTypeInfo(Request.Type);
  if (!Info.DefaultQuality) {
    throw EUsageError(Ru ? std::string("--quality не имеет смысла для ") + Info.Label +
                               ": он хранит каждый отсчёт как есть"
                         : std::string("--quality has no meaning for ") + Info.Label +
                               ", which keeps every sample as it is");
  }
  const std::string& Text = *QualityText;
  char* End = nullptr;
  const double Q = Text.empty() ? -1 : std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || !(Q >= 0 && Q <= 1)) {
    throw EUsageError(
        "--quality " + Text +
        (Ru ? ": Q должно быть числом от 0 до 1" : ": Q must be a number from 0 to 1"));
  }
  Request.Quality = Q;
}

}  // namespace

TRequest ParseCommandLine(const std::vector<std::string>& Args, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  TRequest Request;
  std::vector<std::string> Words;
  std::optional<std::string> TypeWord, QualityText;
  bool Options = true;
  for (size_t a = 0; a < Args.size(); ++a) {
    const std::string& Arg = Args[a];
    // --type NAME and --quality Q, or with "=".
    const auto Valued = [&](const char* Option, std::optional<std::string>& Value) {
      const std::string Name(Option);
      if (Arg.rfind(Name + "=", 0) == 0) {
        Value = Arg.substr(Name.size() + 1);
        return true;
      }
      if (Arg != Name) return false;
      if (a + 1 >= Args.size()) {
        throw EUsageError(Name + (Ru ? ": нужно значение" : " needs a value"));
      }
      Value = Args[++a];
      return true;
    };
    if (Options && (Arg == "--from" || Arg == "--to" || Arg.starts_with("--from=") ||
                    Arg.starts_with("--to="))) {
      const bool IsFrom = Arg.starts_with("--from");
      const std::string Name = IsFrom ? "--from" : "--to";
      std::string Text;
      if (Arg.size() > Name.size()) {
        Text = Arg.substr(Name.size() + 1);
      } else if (++a < Args.size()) {
        Text = Args[a];
      } else {
        throw EUsageError(Name + (Ru ? ": нужно место в звуке" : " needs a position"));
      }
      if ((IsFrom ? Request.From : Request.To).has_value()) {
        throw EUsageError(Name + (Ru ? " задан дважды" : " is given twice"));
      }
      try {
        (IsFrom ? Request.From : Request.To) = ParseTime(Text);
      } catch (const ESonoflexError& e) {
        throw EUsageError(Name + ": " + ErrorLine(e.Error, Language));
      }
      (IsFrom ? Request.FromText : Request.ToText) = Text;

    } else if (Options && Arg == "--") {
      Options = false;
    } else if (Options && (Valued("--type", TypeWord) || Valued("--quality", QualityText))) {
    } else if (Options && (Arg == "--help" || Arg == "-h")) {
      Request.Help = true;
    } else if (Options && Arg == "--version") {
      Request.Version = true;
    } else if (Options && Arg.size() > 1 && Arg[0] == '-' && !OperationWord(Arg)) {
      throw EUsageError((Ru ? "неизвестный ключ " : "unknown option ") + Arg);
    } else {
      Words.push_back(Arg);
    }
  }
  if (Request.Help) return Request;
  // Positions of one kind are compared here; a time beside a frame once the rate is known.
  if (Request.From && Request.To && Request.From->IsFrame == Request.To->IsFrame &&
      Request.From->Value >= Request.To->Value) {
    throw EUsageError(ErrorLine(errors::TPassageOrder{Request.FromText, Request.ToText}, Language));
  }
  // A version asked for beside a job does not say which of the two is meant.
  if (Request.Version && !Words.empty()) {
    throw EUsageError(Ru ? "--version не принимает аргументов" : "--version takes no arguments");
  }
  if (Request.Version) return Request;
  if (Words.size() < 2) {
    throw EUsageError(Ru ? "нужны ВХОД и ВЫХОД" : "INPUT and OUTPUT are required");
  }
  Request.Input = Words[0];
  Request.Output = Words[1];
  // Refused before any work: an empty name can only fail, after the whole result is made.
  if (Request.Input.empty()) throw EUsageError(Ru ? "пустое имя ВХОДА" : "INPUT is empty");
  if (Request.Output.empty()) throw EUsageError(Ru ? "пустое имя ВЫХОДА" : "OUTPUT is empty");
  ResolveType(Request, TypeWord, QualityText, Language);
  for (size_t i = 2; i < Words.size(); ++i) {
    const std::string& Word = Words[i];
    const TOperationInfo* Operation = FindOperation(Word);
    if (!Operation) {
      const bool Option = Word.rfind("--", 0) == 0;
      throw EUsageError((Ru ? (Option ? "ключ не после своего действия " : "неизвестное действие ")
                            : (Option ? "option not after its operation " : "unknown operation ")) +
                        Word);
    }
    const TFactor Factor =
        Operation->TakesFactor() ? ParseFactor(*Operation, Words, i, Language) : 0;
    Request.Operations.push_back({Operation, Factor});
  }
  return Request;
}

TLanguage MessageLanguage(const char* Languages, const char* LcAll, const char* LcMessages,
                          const char* Lang) {
  // The user's languages in order of preference, as desktops and Qt read them: LANGUAGE's list
  // when it is set, else the first locale variable that is.
  std::vector<std::string> Preferred;
  if (Languages && *Languages) {
    std::string List = Languages;
    for (size_t Start = 0; Start <= List.size();) {
      const size_t Colon = std::min(List.find(':', Start), List.size());
      Preferred.push_back(List.substr(Start, Colon - Start));
      Start = Colon + 1;
    }
  } else {
    for (const char* Value : {LcAll, LcMessages, Lang}) {
      if (Value && *Value) {
        Preferred.emplace_back(Value);
        break;
      }
    }
  }
  for (const std::string& Name : Preferred) {
    if (Name.rfind("ru", 0) == 0) return TLanguage::Russian;
    if (Name.rfind("en", 0) == 0) return TLanguage::English;
  }
  return TLanguage::English;
}

std::string UsageText(TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  std::string Text = Ru ? RussianUsage : EnglishUsage;
  for (const TOperationInfo* Operation : Operations()) {
    std::string Name(Operation->Word);
    if (Operation->TakesFactor()) Name += " K";
    for (const TOperationOption& Option : Operation->Options) {
      Name.append(" [--").append(Option.Name).append("]");
    }
    Name.resize(std::max<size_t>(Name.size() + 1, 14), ' ');
    Text.append("  ").append(Name).append(Ru ? Operation->RussianHelp : Operation->EnglishHelp);
    for (const TOperationOption& Option : Operation->Options) {
      Text.append("; --")
          .append(Option.Name)
          .append(": ")
          .append(Ru ? Option.RussianHelp : Option.EnglishHelp);
    }
    Text.append("\n");
  }
  return Text + (Ru ? RussianUsageEnd : EnglishUsageEnd);
}

std::string ErrorLine(const TError& Error, TLanguage Language) {
  std::string Line = ErrorMessage(Error, Language, TClassicTexts::Translated);
  const std::string Reason = ErrorReason(Error, Language);
  if (!Reason.empty()) Line.append(": ").append(Reason);
  return Line;
}

std::string ClippedLine(uint64_t Clipped, TFileType Type, TLanguage Language) {
  const std::string Label = FileTypeInfo(Type).Label;
  return Language == TLanguage::Russian ? "обрезано отсчётов: " + std::to_string(Clipped) +
                                              " (вне пределов, которые хранит " + Label + ")"
                                        : "clipped samples: " + std::to_string(Clipped) +
                                              " (outside what " + Label + " holds)";
}

std::string ResampledLine(const std::string& Output, uint32_t From, TFileType Type,
                          TLanguage Language) {
  const TFileTypeInfo& Info = FileTypeInfo(Type);
  const std::string To = std::to_string(Info.RateFor(From)), Was = std::to_string(From);
  if (Language == TLanguage::Russian) {
    return (Output == "-" ? std::string("стандартный вывод") : Output) +
           ": звук передискретизирован с " + Was + " Гц на " + To + " Гц: " + Info.Label +
           " не хранит " + Was + " Гц";
  }
  return (Output == "-" ? std::string("standard output") : Output) + ": resampled from " + Was +
         " Hz to " + To + " Hz, as " + Info.Label + " does not hold " + Was + " Hz";
}
