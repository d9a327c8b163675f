// Sonoflex: reads the command line, starts the application, creates the main window, opens the
// file the command line names and runs the event loop.
#include <QApplication>
#include <QLocale>

#include <cstdio>

#include "app/MainForm.h"
#include "app/StartUp.h"

int main(int argc, char** argv) {
  QStringList Arguments;
  for (int i = 0; i < argc; ++i) Arguments << QString::fromLocal8Bit(argv[i]);
  const TStartUp StartUp = ParseStartUp(Arguments);
  if (StartUp.ExitCode) {
    std::fputs(StartUp.Out.toLocal8Bit().constData(), stdout);
    std::fputs(StartUp.Err.toLocal8Bit().constData(), stderr);
    return *StartUp.ExitCode;
  }

  QApplication Application(argc, argv);
  PresentApplication();
  const TLanguage Language = WindowLanguage(QLocale::system().uiLanguages());
  const TTranslations Translations(Language);
  TMainForm MainForm(Language);
  MainForm.show();
  if (StartUp.File) MainForm.OpenLater(*StartUp.File);
  return Application.exec();
}
