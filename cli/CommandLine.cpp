/*
 * Turns the program's arguments into a TRequest and builds the one-line messages the batch program
 * prints. ParseCommandLine walks the arguments once. TakeOption consumes the program's own options
 * and their values through the ProgramOptions table into a shared TParse, and every other argument
 * is kept as a word. Only after the whole line is read does it check the passage ends, take the
 * first two words as INPUT and OUTPUT, settle the output type and quality, and then read the
 * remaining words as operations through ParseFactor. Each complaint is an EUsageError whose text
 * is in the given language.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "sonoflex/Version.h"

// Adjacent string literals join with the SONOFLEX_VERSION macro at compile time, so the whole
// line, newline included, is one constant ready to print.
const char* const VersionText = "sonoflex-cli " SONOFLEX_VERSION "\n";

namespace {

// Reads the factor after the operation word at Words[i], then any of that operation's own
// --options, leaving i on the last word consumed so the caller's loop resumes at the next
// operation.
TFactor ParseFactor(const TOperationInfo& Operation, const std::vector<std::string>& Words,
                    size_t& i, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  const std::string Word(Operation.Word);
  const TFactorRule& Rule = Operation.Factor;
  // Built before any check because both the missing-factor and the bad-factor messages quote the
  // allowed range.
  const std::string Range =
      TFactorRule::Text(Rule.Min) + (Ru ? " до " : " to ") + TFactorRule::Text(Rule.Max);
  // The pre-increment moves i onto the factor word, so an operation standing last on the line has
  // no factor and is refused here.
  if (++i >= Words.size()) {
    throw EUsageError(Word + (Ru ? ": нужен множитель K от " : " needs a factor K from ") + Range);
  }
  const std::string& Text = Words[i];
  // Rule.Parse alone decides which forms are accepted; an empty optional means the text is outside
  // them, and the message below is shaped from the rule's Decimals and Semitones.
  std::optional<TFactor> K = Rule.Parse(Text);
  if (!K) {
    std::string What =
        Rule.Decimals == 0
            ? (Ru ? ": K должен быть целым числом от " : ": K must be an integer from ")
            : (Ru ? ": K должен быть числом от " : ": K must be a number from ");
    What += Range;
    // The decimals hint appears only for rules that allow fractions, and the semitone form is
    // offered only when the rule also accepts it.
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
    // Only words starting with "--" are tried, so the next operation word ends the loop; an
    // unknown name here is an error rather than being left for TakeOperations.
    const std::string_view Name = std::string_view(Words[i + 1]).substr(2);
    unsigned Bit = 0;
    while (Bit < Operation.Options.size() && Operation.Options[Bit].Name != Name) ++Bit;
    if (Bit == Operation.Options.size()) {
      throw EUsageError(Word + (Ru ? ": неизвестный ключ " : ": unknown option ") + Words[i + 1]);
    }
    // Each option sets the bit at its index in Operation.Options, e.g. the second one listed sets
    // bit 1 (value 2); a repeated option sets the same bit again and so counts once.
    K->Options |= 1u << Bit;
    ++i;
  }
  return *K;
}

// A word that an operation takes as an option, or a negative factor ("-2", "-3st"), rather than
// an option of the program.
bool OperationWord(const std::string& Arg) {
  // A dash followed by a digit, such as "-2" or "-3st", is a negative factor and must reach
  // ParseFactor as a word, not be refused as an unknown option.
  if (Arg.size() > 1 && Arg[0] == '-' && (Arg[1] >= '0' && Arg[1] <= '9')) return true;
  if (Arg.rfind("--", 0) != 0) return false;
  // Any option of any operation is let through here, whichever operation it follows; whether it
  // stands right after its own operation is decided later by ParseFactor and TakeOperations.
  for (const TOperationInfo* Operation : Operations()) {
    for (const TOperationOption& Option : Operation->Options) {
      if (Arg.substr(2) == Option.Name) return true;
    }
  }
  return false;
}

// Joins every registered type word with ", ", skipping the separator before the first, so two
// types wav and flac give "wav, flac".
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
  // An explicit --type wins over OUTPUT's extension; when neither names a type the request is
  // refused rather than given a default.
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
  // Quality is checked only once the type is settled, because whether it means anything depends on
  // that type.
  if (!QualityText) return;
  const TFileTypeInfo& Info = FileTypeInfo(Request.Type);
  // A type without a DefaultQuality has no quality setting, so any --quality given for it is
  // refused.
  if (!Info.DefaultQuality) {
    throw EUsageError(Ru ? std::string("--quality не имеет смысла для ") + Info.Label +
                               ": он хранит каждый отсчёт как есть"
                         : std::string("--quality has no meaning for ") + Info.Label +
                               ", which keeps every sample as it is");
  }
  const std::string& Text = *QualityText;
  char* End = nullptr;
  // An empty text skips strtod and uses -1 so the range test fails. Otherwise End shows where
  // parsing stopped: "0.5" passes, "0.5x" leaves End on 'x', and "1.5" is outside 0 to 1. The
  // negated range test also refuses "nan", for which both comparisons are false.
  const double Q = Text.empty() ? -1 : std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || !(Q >= 0 && Q <= 1)) {
    throw EUsageError(
        "--quality " + Text +
        (Ru ? ": Q должно быть числом от 0 до 1" : ": Q must be a number from 0 to 1"));
  }
  Request.Quality = Q;
}

// The command line as it is read: the words that are not the program's options, in order, and
// what its options gave.
struct TParse {
  // Args is held by reference, so a TParse must not outlive the vector it was given.
  TParse(const std::vector<std::string>& Args, TLanguage Language)
      : Args(Args), Language(Language) {}
  const std::vector<std::string>& Args;
  TLanguage Language;
  size_t a = 0;  // the argument being read
  TRequest Request;
  // The non-option arguments in order: Words[0] and Words[1] become INPUT and OUTPUT, and the rest
  // are operations.
  std::vector<std::string> Words;
  // Kept as text until every argument is read, so ResolveType sees OUTPUT wherever --type or
  // --quality stood on the line.
  std::optional<std::string> TypeWord, QualityText;
};

// --from T or --to T: one end of the passage, given once.
void TakePassageEnd(TParse& Parse, const std::string& Name, std::optional<TTimePoint>& End,
                    std::string& EndText, const std::string& Text) {
  const bool Ru = Parse.Language == TLanguage::Russian;
  // A second --from or --to is refused rather than replacing the first.
  if (End.has_value()) throw EUsageError(Name + (Ru ? " задан дважды" : " is given twice"));
  try {
    End = ParseTime(Text);
  } catch (const ESonoflexError& e) {
    throw EUsageError(Name + ": " + ErrorLine(e.Error, Parse.Language));
  }
  // The text as typed is kept so that later messages, such as the passage order check, quote what
  // the user wrote.
  EndText = Text;
}

// An option of the program, as --NAME, or --NAME VALUE and --NAME=VALUE for one that takes a
// value.
struct TProgramOption {
  std::string_view Name;
  // What a value-taking option says when its value is missing; null for one that takes none.
  const char* EnglishNeeds;
  const char* RussianNeeds;
  // Stores the value into the shared TParse; options that take no value receive an empty string.
  void (*Take)(TParse& Parse, const std::string& Value);
};

// The first matching row wins, and the names are distinct, so each argument matches at most one
// row.
const TProgramOption ProgramOptions[] = {
    {"--from", " needs a position", ": нужно место в звуке",
     [](TParse& p, const std::string& v) {
       TakePassageEnd(p, "--from", p.Request.From, p.Request.FromText, v);
     }},
    {"--to", " needs a position", ": нужно место в звуке",
     [](TParse& p, const std::string& v) {
       TakePassageEnd(p, "--to", p.Request.To, p.Request.ToText, v);
     }},
    {"--type", " needs a value", ": нужно значение",
     [](TParse& p, const std::string& v) { p.TypeWord = v; }},
    {"--quality", " needs a value", ": нужно значение",
     [](TParse& p, const std::string& v) { p.QualityText = v; }},
    {"--help", nullptr, nullptr, [](TParse& p, const std::string&) { p.Request.Help = true; }},
    {"-h", nullptr, nullptr, [](TParse& p, const std::string&) { p.Request.Help = true; }},
    {"--version", nullptr, nullptr,
     [](TParse& p, const std::string&) { p.Request.Version = true; }},
};

// Takes the argument at Parse.a, and its value, if it is an option of the program.
bool TakeOption(TParse& Parse) {
  const std::string& Arg = Parse.Args[Parse.a];
  for (const TProgramOption& Option : ProgramOptions) {
    const std::string Name(Option.Name);
    std::string Value;
    // Three forms are accepted: "--name=value" for a value-taking option, the bare name, and the
    // bare name followed by a separate value. ["--from", "1.5"] consumes two arguments,
    // "--from=1.5" only one, and "--help=x" matches no row because options without a value skip
    // the = form.
    if (Option.EnglishNeeds && Arg.starts_with(Name + "=")) {
      Value = Arg.substr(Name.size() + 1);
    } else if (Arg != Name) {
      continue;
    } else if (Option.EnglishNeeds) {
      // Advancing Parse.a here makes the main loop's increment step past the value. The next word
      // is taken even if it starts with a dash, so "--from -1" hands "-1" to ParseTime.
      if (++Parse.a >= Parse.Args.size()) {
        throw EUsageError(Name + (Parse.Language == TLanguage::Russian ? Option.RussianNeeds
                                                                       : Option.EnglishNeeds));
      }
      Value = Parse.Args[Parse.a];
    }
    Option.Take(Parse, Value);
    return true;
  }
  return false;
}

// The words after INPUT and OUTPUT: operations, each with its factor and options.
void TakeOperations(const std::vector<std::string>& Words, TRequest& Request, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  // Starts at 2 to skip INPUT and OUTPUT; ParseFactor may move i past a factor and its options.
  for (size_t i = 2; i < Words.size(); ++i) {
    const std::string& Word = Words[i];
    const TOperationInfo* Operation = FindOperation(Word);
    if (!Operation) {
      // A "--" word reaching here is an option that did not directly follow a factor of its own
      // operation, so it gets its own message.
      const bool Option = Word.rfind("--", 0) == 0;
      throw EUsageError((Ru ? (Option ? "ключ не после своего действия " : "неизвестное действие ")
                            : (Option ? "option not after its operation " : "unknown operation ")) +
                        Word);
    }
    const TFactor Factor =
        Operation->TakesFactor() ? ParseFactor(*Operation, Words, i, Language) : 0;
    Request.Operations.push_back({Operation, Factor});
  }
}

}  // namespace

TRequest ParseCommandLine(const std::vector<std::string>& Args, TLanguage Language) {
  const bool Ru = Language == TLanguage::Russian;
  TParse Parse(Args, Language);
  TRequest& Request = Parse.Request;
  const std::vector<std::string>& Words = Parse.Words;
  // After "--", every argument is a word.
  bool Options = true;
  // Parse.a is the cursor shared with TakeOption, which may advance it past an option's value
  // before the loop's increment.
  for (; Parse.a < Args.size(); ++Parse.a) {
    const std::string& Arg = Args[Parse.a];
    if (!Options) {
      Parse.Words.push_back(Arg);
    } else if (Arg == "--") {
      Options = false;
    } else if (TakeOption(Parse)) {
    } else if (Arg.size() > 1 && Arg[0] == '-' && !OperationWord(Arg)) {
      throw EUsageError((Ru ? "неизвестный ключ " : "unknown option ") + Arg);
    } else {
      Parse.Words.push_back(Arg);
    }
  }
  // Help returns before any other check, so --help is honoured even beside a line that would
  // otherwise be refused.
  if (Request.Help) return Request;
  // Positions of one kind are compared here; a time beside a frame once the rate is known.
  if (Request.From && Request.To && Request.From->IsFrame == Request.To->IsFrame &&
      Request.From->Value >= Request.To->Value) {
    // Equal positions are refused too, e.g. --from 3 --to 3; --from 3 --to 100f mixes a time and a
    // frame and is not compared here.
    throw EUsageError(ErrorLine(errors::TPassageOrder{Request.FromText, Request.ToText}, Language));
  }
  // A version asked for beside a job does not say which of the two is meant.
  if (Request.Version && !Words.empty()) {
    throw EUsageError(Ru ? "--version не принимает аргументов" : "--version takes no arguments");
  }
  // A bare --version returns before INPUT and OUTPUT are required.
  if (Request.Version) return Request;
  if (Words.size() < 2) {
    throw EUsageError(Ru ? "нужны ВХОД и ВЫХОД" : "INPUT and OUTPUT are required");
  }
  Request.Input = Words[0];
  Request.Output = Words[1];
  // Refused before any work: an empty name can only fail, after the whole result is made.
  if (Request.Input.empty()) throw EUsageError(Ru ? "пустое имя ВХОДА" : "INPUT is empty");
  if (Request.Output.empty()) throw EUsageError(Ru ? "пустое имя ВЫХОДА" : "OUTPUT is empty");
  // The type is resolved before the operations are read, so a bad OUTPUT type is reported ahead of
  // an unknown operation.
  ResolveType(Request, Parse.TypeWord, Parse.QualityText, Language);
  TakeOperations(Words, Request, Language);
  return Request;
}

TLanguage MessageLanguage(const char* Languages, const char* LcAll, const char* LcMessages,
                          const char* Lang) {
  // The user's languages in order of preference, as desktops and Qt read them: LANGUAGE's list
  // when it is set, else the first locale variable that is.
  std::vector<std::string> Preferred;
  // An empty LANGUAGE counts as unset and falls through to the locale variables.
  if (Languages && *Languages) {
    std::string List = Languages;
    // Using Start <= size pushes an empty last item after a trailing colon: "ru:en" gives "ru" and
    // "en", while "de:" gives "de" and "".
    for (size_t Start = 0; Start <= List.size();) {
      // Clamping npos to the size makes the last item run to the end of the list.
      const size_t Colon = std::min(List.find(':', Start), List.size());
      Preferred.push_back(List.substr(Start, Colon - Start));
      Start = Colon + 1;
    }
  } else {
    // Only the first set, non-empty variable is used, so LC_ALL=C hides LANG and leads to English.
    for (const char* Value : {LcAll, LcMessages, Lang}) {
      if (Value && *Value) {
        Preferred.emplace_back(Value);
        break;
      }
    }
  }
  // The first entry starting with "ru" or "en" decides, and others are passed over, so "de:ru"
  // gives Russian; the prefix test also accepts names like "ru_RU.UTF-8".
  for (const std::string& Name : Preferred) {
    if (Name.rfind("ru", 0) == 0) return TLanguage::Russian;
    if (Name.rfind("en", 0) == 0) return TLanguage::English;
  }
  return TLanguage::English;
}

std::string ErrorLine(const TError& Error, TLanguage Language) {
  std::string Line = ErrorMessage(Error, Language, TClassicTexts::Translated);
  const std::string Reason = ErrorReason(Error, Language);
  // The reason is joined with ": " only when there is one, so a message without a reason ends
  // cleanly.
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
  // The target rate is the one Info.RateFor picks for From, so the line names the rate the type
  // chose for this sound.
  const std::string To = std::to_string(Info.RateFor(From)), Was = std::to_string(From);
  if (Language == TLanguage::Russian) {
    // "-" is named as standard output rather than printed as a bare dash.
    return (Output == "-" ? std::string("стандартный вывод") : Output) +
           ": звук передискретизирован с " + Was + " Гц на " + To + " Гц: " + Info.Label +
           " не хранит " + Was + " Гц";
  }
  return (Output == "-" ? std::string("standard output") : Output) + ": resampled from " + Was +
         " Hz to " + To + " Hz, as " + Info.Label + " does not hold " + Was + " Hz";
}
