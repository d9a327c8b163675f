// Sonoflex: starts the application, creates the main window and runs the event loop.
#include <QApplication>

#include "app/MainForm.h"

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  Application.setApplicationName("Sonoflex");
  Application.setWindowIcon(AppIcon());
  InstallQtTranslation();
  TMainForm MainForm;
  MainForm.show();
  return Application.exec();
}
