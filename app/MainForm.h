// The program's only window: the gauge, the status line, the two factors and a button per
// command. It hands each press to the command of the same name and gives the commands the
// window operations they need.
#pragma once

#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTranslator>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/Controls.h"
#include "app/Main.h"
#include "app/Player.h"
#include "app/TimeRuler.h"
#include "app/Waveform.h"

class TMainForm : public QWidget, public IMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(TLanguage Language = TLanguage::Russian, QWidget* Parent = nullptr);
  ~TMainForm() override;

  TMain& Commands() { return Main; }

  // The size, place and recent files of the last run, from the user's settings (the file
  // sonoflex/sonoflex.conf in $XDG_CONFIG_HOME, else ~/.config); the first time, a size whose
  // strip shows a sound's shape, on the screen's room. From now on the window keeps them there:
  // the recent files as they change, its size and place when it closes.
  void RestoreSession();
  // The files in the recent list, newest first.
  const QStringList& RecentFiles() const { return Recent; }
  static constexpr int MostRecentFiles = 10;

  // Opens Path as the open command does, once the event loop gets to it: the file named at
  // start, and a file dropped onto the window.
  void OpenLater(const QString& Path);

  TGauge* Gauge;
  TButton* OpenButton;
  TStatusText* StatusStaticText;
  TButton* FastButton;
  TButton* SaveButton;
  TButton* SlowButton;
  TSpinEdit* FastSpinEdit;
  TSpinEdit* SlowSpinEdit;
  TStaticText* StaticText1;
  TStaticText* StaticText2;
  TStaticText* StaticText5;
  TStaticText* StaticText6;
  TButton* InsideOutButton;
  TButton* AboutButton;
  // Beyond the designed controls, in a row under them, and the waveform under the row.
  TButton* PlayButton;
  TButton* UndoButton;
  TButton* RedoButton;
  // Under play: whether playback starts again at the end of what it plays (L).
  TButton* RepeatButton;
  // Beside redo: stops the running command (Escape too), leaving everything as it was.
  TButton* StopButton;
  // Beside save: the files opened or saved last, newest first, to open again.
  TButton* RecentButton;
  QMenu* RecentMenu;
  // The strip, the time ruler over it, the scroll bar along the sound under it, and the line
  // under that of the sound's length, format and playback position.
  TTimeRuler* TimeRuler;
  TWaveform* Waveform;
  QScrollBar* WaveformScrollBar;
  QLabel* SoundInfoText;
  // The buttons and factor fields of the operations beyond the designed three, in a row of
  // their own over play, undo and redo; none today.
  std::vector<QWidget*> OperationControls;
  QFileDialog* OpenDialog;
  QFileDialog* SaveDialog;
  QStringList SaveFilters;  // one a type, in the order of the table of types

  // IMainWindow
  TLanguage Language() const override;
  std::string Translated(const char* Text) const override;
  std::string StatusText() const override;
  void SetStatusText(const std::string& Text) override;
  void SetProgress(int Percent) override;
  void ProcessMessages() override;
  TFactor Factor(const TOperationInfo& Operation) const override;
  std::optional<std::string> ChooseFileToRead() override;
  std::optional<std::string> ChooseFileToWrite() override;
  std::optional<TFileType> ChosenFileType() const override;
  void MessageBox(const std::string& Text, const std::string& Caption, TBoxIcon Icon) override;
  void Beep() override;
  void SetCommandsEnabled(bool Enabled) override;
  void SoundWillChange() override;
  void SoundChanged(bool Reversed) override;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // One local sound file (.wav, .flac, ...) dropped onto the window is opened like a file
  // chosen in the dialog.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  // Shows a dialog or box until it closes, and then takes the keyboard back.
  void RunModal(QDialog& Dialog);
  std::optional<std::string> Choose(QFileDialog* Dialog, QString& Last);
  // The file a drop would open; nothing when the drop is refused.
  std::optional<QString> DroppedFile(const QMimeData* Data) const;

  // True when the window may close now: nothing differs from the file, or the user saved it
  // or chose to discard the changes when asked.
  bool AgreesToClose();
  // Puts Path first in the recent list, and keeps the list when the session is kept.
  void AddRecent(const QString& Path);
  void ShowRecentMenu();
  void SaveSession() const;

  TLanguage Lang;
  TMain Main{*this};
  QStringList Recent;
  bool KeepsSession = false;
  QAction* StopAction = nullptr;
  // After Main: it reads Main.Sound while it plays, so it goes first.
  std::unique_ptr<TSoundPlayer> Player;
  QString LastOpened, LastSaved;
  // Enables the controls that take a press now: none while a command runs; undo, redo and
  // playback only when there is something for them.
  void EnableControls(bool Idle);
  // The play button as playback now stands: its text, whether it takes a press, and why not.
  void ShowPlayback(bool Idle);
  void PlayFrom(uint64_t Frame);
  // The play button's press, and Space in the strip: stops (holding the place) while playing;
  // else goes on where playback was held, or plays the selected passage, or the sound from the
  // cursor on.
  void PlayOrStop();
  // The line under the strip, the scroll bar and the title, as the sound, the view and
  // playback now stand.
  void ShowSoundInfo();
  void ShowView();
  void ShowTitle();

  // What the constructor builds, in this order: the controls and dialogs, their places, their
  // names for assistive technology and their tips, the keys, the handlers of the presses.
  void CreateControls();
  void LayOutControls();
  void DescribeControls();
  void CreateActions();
  void ConnectControls();

  QWidget* FocusBeforeCommand = nullptr;
  bool CloseWhenDone = false;
  // The file the held sound came from or went to last, for the title, as of the last command's
  // end.
  QString TitleFile;
  // Where the paused playback holds, as the cursor was placed then: a cursor moved since starts
  // playback anew from there.
  uint64_t PausedAt = 0;
  // Frames per scroll bar step: a bar counts in int.
  uint64_t ScrollUnit = 1;
};

// Where the window opens the first time, as for move() and resize(): a strip of about 990 x 300
// pixels, within Room (the screen's room for windows, a frame of Frame around the window) and
// never under the Smallest size the controls need; at the designed place as far as the room
// allows.
QRect FirstWindowGeometry(QSize Smallest, QRect Room, QSize Frame);

// The font the window was designed with, or a sans of the same metrics where it is missing.
QFont DesignFont();
// The program's picture at every size it is rendered in, as the desktop's icon theme has it.
QIcon AppIcon();
// The window's language from the user's preferred languages, first to last: English or Russian,
// whichever comes first, and Russian, as designed, when neither is named.
TLanguage WindowLanguage(const QStringList& UiLanguages);
// The locale of the window's dates, sizes and numbers: its language, in the country the user
// names with it among their preferred languages, else in Russia or the United States.
QLocale WindowLocale(TLanguage Language, const QStringList& UiLanguages);

// The window's texts in Language while it lives, Qt's own (file dialogs, the boxes' buttons)
// with them; made before the window is.
class TTranslations {
 public:
  explicit TTranslations(TLanguage Language);
  ~TTranslations();
  TTranslations(const TTranslations&) = delete;
  TTranslations& operator=(const TTranslations&) = delete;

  bool Loaded() const { return Complete; }  // false when a translation is missing

 private:
  std::vector<std::unique_ptr<QTranslator>> Installed;
  QLocale LocaleBefore;
  bool Complete = false;
};
