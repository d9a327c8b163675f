#include "app/StartUp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/MainForm.h"

#include "sonoflex/Version.h"

const char* const StartUpHelpText =
    "Usage: sonoflex [FILE]\n"
    "       sonoflex --help | --version\n"
    "\n"
    "Opens the Sonoflex window, which reverses, speeds up and slows down a recorded sound\n"
    "and changes its speed, tempo or pitch, on the whole sound or a selected passage. It\n"
    "opens WAVE, FLAC, Ogg Vorbis or Opus, MP3, AIFF and the other files libsndfile reads,\n"
    "and saves the result as WAVE, FLAC, Ogg Vorbis, Opus, MP3 or AIFF. With FILE, a path or\n"
    "a file:// URL, the window opens that file at start, as its open button does.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Qt reads its own options, such as -platform NAME, -style NAME or -nograb, before the\n"
    "window starts. The window needs a display; sonoflex-cli runs the same transforms on\n"
    "files in batch, without one.\n";

namespace {

TStartUp Exit(int Code, QString Out, QString Err = {}) {
  return {Code, std::move(Out), std::move(Err), std::nullopt};
}

TStartUp UsageError(const QString& Message) {
  return Exit(2, {},
              "sonoflex: " + Message +
                  "\nUsage: sonoflex [FILE]\nTry 'sonoflex --help' for more information.\n");
}

// Our options, read as Qt's are: a single dash starts a word (-help), not a row of letters.
struct TOptions {
  QCommandLineParser Parser;
  QCommandLineOption Help{{"h", "help"}, "Print this help and exit."};
  QCommandLineOption Version{"version", "Print the version and exit."};
  TOptions() {
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Parser.addOption(Help);
    Parser.addOption(Version);
    Parser.addPositionalArgument("FILE", "A sound file to open at start.", "[FILE]");
  }
};

// A file manager may hand over a file:// URL in place of a path; only a file on this computer
// can be opened.
std::optional<QString> LocalPath(const QString& Argument, QString& Error) {
  if (!Argument.startsWith("file:", Qt::CaseInsensitive)) return Argument;
  const QUrl Url(Argument);
  const QString Host = Url.host();
  if (!Url.isValid() || Url.path().isEmpty()) {
    Error = "not a file URL: " + Argument;
    return std::nullopt;
  }
  if (!Host.isEmpty() && Host.compare("localhost", Qt::CaseInsensitive) != 0) {
    Error = "not a file on this computer: " + Argument;
    return std::nullopt;
  }
  return Url.path(QUrl::FullyDecoded);
}

}  // namespace

struct TStartGuard::THeldMessage {
  QtMsgType Type;
  QByteArray Category;
  QString Text;
};

namespace {

// Qt's message handler is a plain function, so what it holds back while the application object
// starts lives here, and only for as long as a TStartGuard does.
std::vector<TStartGuard::THeldMessage>* HeldMessages = nullptr;

void HoldMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type == QtFatalMsg) {
    // The platform could not start. Qt's own words ("Reinstalling the application may fix this
    // problem") mislead when only a display is missing.
    QStringList QtSaid;
    for (const TStartGuard::THeldMessage& Message : *HeldMessages) {
      // The plugin was found and could not connect; the line before says why.
      if (Message.Text.contains("even though it was found")) continue;
      QtSaid << QString::fromUtf8(Message.Category) + ": " + Message.Text;
    }
    const QString Message = NoDisplayText(qEnvironmentVariable("DISPLAY"),
                                          qEnvironmentVariable("WAYLAND_DISPLAY"), QtSaid);
    std::fputs(Message.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  HeldMessages->push_back({Type, Context.category, Text});
}

}  // namespace

std::optional<TStartUp> AnswerWithoutWindow(const QStringList& Arguments) {
  // Qt's options are unknown here, so the parse may fail; whether --help or --version is among
  // the arguments is known all the same.
  TOptions Options;
  Options.Parser.parse(Arguments);
  if (Options.Parser.isSet(Options.Help)) return Exit(0, StartUpHelpText);
  if (Options.Parser.isSet(Options.Version))
    return Exit(0, QStringLiteral("sonoflex " SONOFLEX_VERSION "\n"));
  return std::nullopt;
}

TStartUp ParseStartUp(const QStringList& Arguments) {
  if (std::optional<TStartUp> Answer = AnswerWithoutWindow(Arguments)) return *Answer;
  TOptions Options;
  if (!Options.Parser.parse(Arguments)) return UsageError(Options.Parser.errorText());
  const QStringList Files = Options.Parser.positionalArguments();
  if (Files.size() > 1)
    return UsageError("one FILE at a time, not " + QString::number(Files.size()));
  TStartUp StartUp;
  if (!Files.isEmpty()) {
    QString Error;
    StartUp.File = LocalPath(Files.front(), Error);
    if (!StartUp.File) return UsageError(Error);
  }
  return StartUp;
}

QString NoDisplayText(const QString& Display, const QString& WaylandDisplay,
                      const QStringList& QtSaid) {
  QString Text = "sonoflex: the window needs a display, ";
  if (Display.isEmpty() && WaylandDisplay.isEmpty()) {
    Text += "and none is set (neither DISPLAY nor WAYLAND_DISPLAY).\n";
  } else {
    QStringList Named;
    if (!Display.isEmpty()) Named << "DISPLAY=" + Display;
    if (!WaylandDisplay.isEmpty()) Named << "WAYLAND_DISPLAY=" + WaylandDisplay;
    Text += "and the one set (" + Named.join(", ") + ") cannot be opened.\n";
    for (const QString& Line : QtSaid) Text += "  " + Line + "\n";
  }
  return Text + "sonoflex-cli runs the same transforms on files without one: sonoflex-cli --help\n";
}

TStartGuard::TStartGuard() {
  HeldMessages = &Held;
  qInstallMessageHandler(HoldMessage);
}

TStartGuard::~TStartGuard() {
  qInstallMessageHandler(nullptr);
  HeldMessages = nullptr;
  for (const THeldMessage& Message : Held) {
    const QMessageLogger Logger(nullptr, 0, nullptr, Message.Category.constData());
    switch (Message.Type) {
      case QtDebugMsg:
        Logger.debug("%s", qUtf8Printable(Message.Text));
        break;
      case QtInfoMsg:
        Logger.info("%s", qUtf8Printable(Message.Text));
        break;
      case QtWarningMsg:
        Logger.warning("%s", qUtf8Printable(Message.Text));
        break;
      case QtCriticalMsg:
        Logger.critical("%s", qUtf8Printable(Message.Text));
        break;
      case QtFatalMsg:  // never held: it ends the program
        break;
    }
  }
}

void PresentApplication() {
  QApplication::setApplicationName("Sonoflex");
  QApplication::setApplicationVersion(SONOFLEX_VERSION);
  QGuiApplication::setDesktopFileName(SONOFLEX_APP_ID);
  QApplication::setWindowIcon(AppIcon());
}
