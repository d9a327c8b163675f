// The window program's command line: sonoflex [FILE], --help, --version, and Qt's own options.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TStartUp {
  std::optional<int> ExitCode;  // set when the program ends at once, without a window
  QString Out, Err;             // what it prints to stdout and stderr before it ends
  std::optional<QString> File;  // the sound to open once the window is up
};

// Read before the application object exists, so that they work without a display: --help and
// --version end the program here. Anything else, Qt's options among it, is left for later.
std::optional<TStartUp> AnswerWithoutWindow(const QStringList& Arguments);

// Reads the arguments QApplication has left, its own options (-platform, -style, -nograb, ...)
// taken out: FILE, a path or a local file:// URL, or a wrong command line.
TStartUp ParseStartUp(const QStringList& Arguments);

extern const char* const StartUpHelpText;

// The plain words for a window that cannot start because no display can be opened: which
// display was tried (DISPLAY and WAYLAND_DISPLAY as they are set, empty when not), what Qt said
// about it, and the batch program, which needs none.
QString NoDisplayText(const QString& Display, const QString& WaylandDisplay,
                      const QStringList& QtSaid);

// While it lives, Qt's messages are held back, and a failure to start the platform (no display)
// ends the program with NoDisplayText and exit status 1 instead of Qt's abort. When it ends, the
// held messages go on to the handler there was before. Create it just around QApplication.
class TStartGuard {
 public:
  TStartGuard();
  ~TStartGuard();
  TStartGuard(const TStartGuard&) = delete;
  TStartGuard& operator=(const TStartGuard&) = delete;

  struct THeldMessage;

 private:
  std::vector<THeldMessage> Held;
};

// What the application object tells the desktop: its name, version and icon, and the desktop
// entry it belongs to, by which Wayland compositors find its name and icon.
void PresentApplication();
