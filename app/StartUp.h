// The window program's command line: sonoflex [FILE], --help, --version.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct TStartUp {
  std::optional<int> ExitCode;  // set when the program ends at once, without a window
  QString Out, Err;             // what it prints to stdout and stderr before it ends
  std::optional<QString> File;  // the sound to open once the window is up
};

// Arguments as the program got them, its own name first. Read before the application object
// exists, so --help and --version work without a display; Qt's own options (-platform, -style
// and the like) are passed over and left for QApplication.
TStartUp ParseStartUp(const QStringList& Arguments);

extern const char* const StartUpHelpText;

// What the application object tells the desktop: its name, version and icon, and the desktop
// entry it belongs to, by which Wayland compositors find its name and icon.
void PresentApplication();
