// Sonoflex: answers --help and --version at once, starts the application (which takes Qt's own
// options out of the command line), reads what is left, creates the main window, opens the file
// the command line names and runs the event loop.
#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <optional>

#include "app/MainForm.h"
#include "app/StartUp.h"

namespace {

int End(const TStartUp& StartUp) {
  std::fputs(StartUp.Out.toLocal8Bit().constData(), stdout);
  std::fputs(StartUp.Err.toLocal8Bit().constData(), stderr);
  return *StartUp.ExitCode;
}

QStringList Words(int argc, char** argv) {
  QStringList Arguments;
  for (int i = 0; i < argc; ++i) Arguments << QString::fromLocal8Bit(argv[i]);
  return Arguments;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<TStartUp> Answer = AnswerWithoutWindow(Words(argc, argv)))
    return End(*Answer);

  std::optional<QApplication> Application;
  {
    const TStartGuard Guard;
    Application.emplace(argc, argv);
  }
  const TStartUp StartUp = ParseStartUp(QCoreApplication::arguments());
  if (StartUp.ExitCode) return End(StartUp);
  PresentApplication();
  const TLanguage Language = WindowLanguage(QLocale::system().uiLanguages());
  const TTranslations Translations(Language);
  TMainForm MainForm(Language);
  MainForm.RestoreSession();
  MainForm.show();
  if (StartUp.File) MainForm.OpenLater(*StartUp.File);
  return Application->exec();
}
