#include "app/StartUp.h"

#include <QApplication>
#include <QCommandLineParser>

#include "app/MainForm.h"

#include "sonoflex/Version.h"

const char* const StartUpHelpText =
    "Usage: sonoflex [FILE]\n"
    "       sonoflex --help | --version\n"
    "\n"
    "Opens the Sonoflex window, which reverses, speeds up and slows down a recorded sound\n"
    "held in a PCM WAVE file and saves the result. With FILE, the window opens that file\n"
    "at start, as its open button does.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME or -style NAME, are passed on to Qt.\n"
    "sonoflex-cli runs the same transforms on files in batch.\n";

namespace {

// The options QGuiApplication and QApplication take out of the command line themselves.
const char* const QtOptionsWithValue =
    "platform platformpluginpath platformtheme plugin qwindowgeometry geometry qwindowtitle "
    "title qwindowicon icon display session style stylesheet qmljsdebugger";
const char* const QtFlags = "reverse widgetcount testability";

TStartUp Exit(int Code, QString Out, QString Err = {}) {
  return {Code, std::move(Out), std::move(Err), std::nullopt};
}

TStartUp UsageError(const QString& Message) {
  return Exit(2, {},
              "sonoflex: " + Message +
                  "\nUsage: sonoflex [FILE]\nTry 'sonoflex --help' for more information.\n");
}

}  // namespace

TStartUp ParseStartUp(const QStringList& Arguments) {
  QCommandLineParser Parser;
  // Qt's options are single-dash words: -platform is one option, not -p -l -a ...
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption Help({"h", "help"}, "Print this help and exit.");
  const QCommandLineOption Version("version", "Print the version and exit.");
  Parser.addOption(Help);
  Parser.addOption(Version);
  for (const QString& Name : QString(QtOptionsWithValue).split(' ')) {
    QCommandLineOption Option(Name, {}, "value");
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
  for (const QString& Name : QString(QtFlags).split(' ')) {
    QCommandLineOption Option(Name);
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
  Parser.addPositionalArgument("FILE", "A WAVE file to open at start.", "[FILE]");

  if (!Parser.parse(Arguments)) return UsageError(Parser.errorText());
  if (Parser.isSet(Help)) return Exit(0, StartUpHelpText);
  if (Parser.isSet(Version)) return Exit(0, QStringLiteral("sonoflex " SONOFLEX_VERSION "\n"));
  const QStringList Files = Parser.positionalArguments();
  if (Files.size() > 1)
    return UsageError("one FILE at a time, not " + QString::number(Files.size()));
  TStartUp StartUp;
  if (!Files.isEmpty()) StartUp.File = Files.front();
  return StartUp;
}

void PresentApplication() {
  QApplication::setApplicationName("Sonoflex");
  QApplication::setApplicationVersion(SONOFLEX_VERSION);
  QGuiApplication::setDesktopFileName(SONOFLEX_APP_ID);
  QApplication::setWindowIcon(AppIcon());
}
