// The main window on the offscreen platform, driven as a user drives it: button presses, the
// real file dialogs and message boxes, the keyboard.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <sys/time.h>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <chrono>

#include <filesystem>
#include <functional>
#include <utility>

#include "app/MainForm.h"
#include "app/StartUp.h"
#include "sonoflex/Version.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(TSoundData)

namespace {

// What the watches of one test hang on: deleted when the test ends, so that no watch outlives
// the test whose locals it holds and falls on the next test's dialog.
QObject* TestScope = nullptr;
// A watch that saw no dialog before its deadline, by the dialog's type.
QStringList Unseen;

// Runs Action on the first modal widget of type T to come up, from inside its own event loop,
// once it is the active window: a window system gives keys only to the active window, and
// keys sent to a dialog before then land in a field without the focus. A dialog that does not
// come up within 30 s is reported when the test ends.
template <class T>
void WhenModal(std::function<void(T*)> Action) {
  auto* Timer = new QTimer(TestScope);
  Timer->setInterval(5);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Action, Deadline] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        w && w->isVisible() && w->isActiveWindow()) {
      Timer->stop();
      Timer->deleteLater();
      Action(w);
    } else if (std::chrono::steady_clock::now() > Deadline) {
      Timer->stop();
      Timer->deleteLater();
      Unseen << T::staticMetaObject.className();
    }
  });
  Timer->start();
}

// Types Path key by key into a file dialog's name field, over what it held, and presses Enter;
// the completion list may be up by then.
void TypeFileName(QFileDialog* Dialog, const QString& Path) {
  auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(Edit);
  Edit->clear();
  QTest::keyClicks(Edit, Path);
  QTest::keyClick(Edit, Qt::Key_Return);
  if (Dialog->isVisible()) {
    const QString Left = Edit->text();
    Dialog->reject();  // so the test goes on, and fails here rather than waiting
    QFAIL(qPrintable("Enter left the dialog open, its name field holding " + Left));
  }
}

struct TBoxSeen {
  QString Caption, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  bool Shown = false;
};

// Closes the next message box with OK and remembers what it showed.
void CloseNextBox(TBoxSeen& Seen) {
  WhenModal<QMessageBox>([&Seen](QMessageBox* Box) {
    Seen = {Box->windowTitle(), Box->text(), Box->icon(), true};
    QTest::keyClick(Box, Qt::Key_Return);
  });
}

// Whatever a file dialog leaves on screen once it has closed: its completion list above all.
QStringList VisiblePopups() {
  QStringList Names;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowType() == Qt::Popup) Names << w->metaObject()->className();
  }
  return Names;
}

// The window, with its beeps counted, and a look from inside a running command's own pump.
class TCountingForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  int Beeps = 0;
  void Beep() override {
    ++Beeps;
    TMainForm::Beep();
  }
  // Runs once, the first time a command pumps messages.
  std::function<void()> DuringCommand;
  void ProcessMessages() override {
    if (DuringCommand && Commands().Running()) std::exchange(DuringCommand, nullptr)();
    TMainForm::ProcessMessages();
  }
};

// How far the operations beyond the designed three push the rows under the designed controls
// down: for each, its button first, a row of 22 pixels and its gap of 8; nothing while there
// are none.
int ExtraRowHeight(const TMainForm& Window) {
  return 30 * static_cast<int>(std::count_if(
                  Window.OperationControls.begin(), Window.OperationControls.end(),
                  [](const QWidget* w) { return qobject_cast<const TButton*>(w) != nullptr; }));
}

// The first fault of the operations' rows, or nothing: each control between reverse and play,
// clear of every other control, and a caption as wide as its text needs.
QString OperationRowsFault(const TMainForm& Window) {
  const QList<QWidget*> Children = Window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* w : Window.OperationControls) {
    const QRect At = w->geometry();
    const QString Name = w->objectName() + " at " + QString::number(At.x()) + "," +
                         QString::number(At.y()) + " " + QString::number(At.width()) + "x" +
                         QString::number(At.height());
    if (At.top() <= Window.InsideOutButton->geometry().bottom() ||
        At.bottom() >= Window.PlayButton->y()) {
      return Name + " is not between reverse and play";
    }
    if (qobject_cast<const QAbstractButton*>(w) && At.width() < w->sizeHint().width()) {
      return Name + " cuts its caption";
    }
    for (const QWidget* Other : Children) {
      if (Other != w && !Other->isWindow() && Other->geometry().intersects(At)) {
        return Name + " overlaps " + Other->objectName();
      }
    }
  }
  return {};
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCountingForm> Form;
  std::unique_ptr<TTempDir> Dir;
  std::unique_ptr<TTranslations> Translations;
  std::unique_ptr<TTempDir> Config;

  QString Path(const char* Name) const { return QString::fromStdString((*Dir / Name).string()); }

  void Open(const QString& File) {
    WhenModal<QFileDialog>([File](QFileDialog* d) { TypeFileName(d, File); });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
  }

  void Save(const QString& File) {
    WhenModal<QFileDialog>([File](QFileDialog* d) { TypeFileName(d, File); });
    QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
  }

  QString Status() const { return Form->StatusStaticText->text(); }

  // Drags Urls onto the window and drops them there, as a file manager does; true for each
  // event the window accepted.
  std::pair<bool, bool> Drop(const QList<QUrl>& Urls) {
    QMimeData Mime;
    Mime.setUrls(Urls);
    const QPoint At = Form->StatusStaticText->geometry().center();
    QDragEnterEvent Enter(At, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Enter);
    QDropEvent DropEvent(At, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &DropEvent);
    return {Enter.isAccepted(), DropEvent.isAccepted()};
  }

  // Starts the window as "sonoflex Args..." does.
  void StartWith(const QStringList& Args) {
    const TStartUp StartUp = ParseStartUp(QStringList{"sonoflex"} + Args);
    QVERIFY(!StartUp.ExitCode);
    QVERIFY(StartUp.File);
    Form->OpenLater(*StartUp.File);
  }

  // Types a.wav into the dialog's name field key by key, with time for the completion list to
  // come up, and closes the dialog the given way. Enter is pressed with the list on screen: in
  // the field, as a test sends it, or in the list, as the window system sends it while the list
  // holds the keyboard.
  void CloseFileDialog(QFileDialog* Dialog, const QString& Way) {
    auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
    Dialog->setDirectory(QString::fromStdString(Dir->Path.string()));
    const bool Enter = Way.contains("Enter");
    QTest::keyClicks(Edit, Enter ? Path("a.wa") : QString("a.wa"));
    // The folder listing arrives, and the completions with it.
    QTRY_VERIFY(Edit->completer()->completionCount() > 0);
    QTest::keyClicks(Edit, "v");
    if (Enter) {
      QAbstractItemView* List = Edit->completer()->popup();
      QTRY_VERIFY(List->isVisible());
      QWidget* To = Way.endsWith("in the list") ? QApplication::activePopupWidget() : Edit;
      QVERIFY(To);
      if (Way.startsWith("keypad"))
        QTest::keyClick(To, Qt::Key_Enter, Qt::KeypadModifier);
      else
        QTest::keyClick(To, Qt::Key_Return);
    } else if (Way == "Open button") {
      Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    } else if (Way == "double click") {
      auto* View = Dialog->findChild<QAbstractItemView*>("treeView");
      QModelIndex Index;
      QTRY_VERIFY((Index = View->model()->index(0, 0, View->rootIndex())).isValid());
      const QModelIndexList Found = View->model()->match(Index, Qt::DisplayRole, "a.wav");
      QCOMPARE(Found.size(), 1);
      const QPoint At = View->visualRect(Found.first()).center();
      QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, At);  // closes the list, if up
      QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, At);
    } else {
      // The first Escape may only close the completion list.
      for (int i = 0; i < 2 && Dialog->isVisible(); ++i) QTest::keyClick(Edit, Qt::Key_Escape);
    }
  }

 private slots:
  void initTestCase() {
    // The settings the window keeps between runs go to a folder of the test's own, read before
    // any settings are: nothing of the user's reaches the tests, nor theirs the user.
    Config = std::make_unique<TTempDir>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Config->Path.string()));
    Translations = std::make_unique<TTranslations>(TLanguage::Russian);
    QVERIFY(Translations->Loaded());
  }

  void init() {
    TestScope = new QObject;
    Unseen.clear();
    Dir = std::make_unique<TTempDir>();
    WriteFile(*Dir / "a.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(4000))}));
    WriteFile(*Dir / "big.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(4 << 20))}));
    WriteFile(*Dir / "ac3.wav", Riff({Fmt(0x2000, 1, 8000, 32), Data(Ramp(8))}));
    Form = std::make_unique<TCountingForm>();
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  }

  void cleanup() {
    delete TestScope;
    TestScope = nullptr;
    Form.reset();
    Dir.reset();
    QVERIFY2(Unseen.isEmpty(), qPrintable("no dialog came up: " + Unseen.join(", ")));
  }

  void startState() {
    QCOMPARE(Form->windowTitle(), QString("Sonoflex"));
    QCOMPARE(Status(), QString("Исходный файл не открыт"));
    QCOMPARE(Form->FastSpinEdit->Value(), 2);
    QCOMPARE(Form->SlowSpinEdit->Value(), 2);
    QCOMPARE(Form->Gauge->Progress(), 0);
    QCOMPARE(QApplication::focusWidget(), Form->OpenButton);
    // The window icon is the installed icon's picture, at each size it is installed in.
    QVERIFY(!Form->windowIcon().isNull());
    for (int Size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      QVERIFY(Form->windowIcon().availableSizes().contains(QSize(Size, Size)));
    }
    QCOMPARE(Form->OpenButton->geometry(), QRect(5, 5, 136, 20));
    QCOMPARE(Form->Gauge->geometry(), QRect(61, 32, 241, 17));
    QCOMPARE(Form->InsideOutButton->geometry(), QRect(5, 120, 124, 22));
    QVERIFY(Form->StatusStaticText->font().bold());
    // Under the designed controls: the row of the operations beyond them, if any, the new row,
    // repeat under play, then the ruler, the waveform in the rest of the window, its scroll bar
    // and the two lines of the sound's times.
    const int More = ExtraRowHeight(*Form);
    // As wide as the designed window, or as its rows beyond the design need.
    const int Width = Form->minimumSizeHint().width();
    QVERIFY(Width >= 307);
    QCOMPARE(Form->size(), QSize(Width, 345 + More));
    QCOMPARE(Form->PlayButton->geometry(), QRect(5, 150 + More, 96, 22));
    QCOMPARE(Form->RepeatButton->geometry(), QRect(5, 176 + More, 96, 22));
    QCOMPARE(Form->StopButton->geometry().topLeft(), QPoint(105, 176 + More));
    QCOMPARE(Form->RecentButton->y(), 176 + More);
    QCOMPARE(Form->TimeRuler->geometry().bottom() + 1, Form->Waveform->y());
    QCOMPARE(Form->WaveformScrollBar->y(), Form->Waveform->geometry().bottom() + 1);
    QCOMPARE(Form->Waveform->geometry(), QRect(5, 220 + More, Width - 10, 80));
    Form->resize(600, 400);
    QCOMPARE(Form->Waveform->geometry(), QRect(5, 220 + More, 590, 135 - More));
    // Shrunk as far as it goes, the client area still holds every control, and the waveform
    // still shows a sound's shape.
    Form->resize(50, 30);
    QCOMPARE(Form->size(), QSize(Width, 297 + More));
    QCOMPARE(Form->Waveform->height(), 32);
    // The client area holds every control.
    for (QWidget* w : Form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->isWindow()) continue;
      QVERIFY2(Form->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
  }

  // Every control where it was designed (the row and the strip under the designed controls
  // too), in both languages, at the default size, wider and at the smallest: a caption that a
  // translation lengthens widens to the right and moves nothing, not even the status line that
  // "Состояние:" runs on under.
  void controlsKeepTheirDesignedPlaces() {
    const std::pair<const char*, QRect> Designed[] = {{"Gauge", {61, 32, 241, 17}},
                                                      {"OpenButton", {5, 5, 136, 20}},
                                                      {"StatusStaticText", {65, 54, 161, 17}},
                                                      {"FastButton", {5, 96, 124, 22}},
                                                      {"SaveButton", {184, 5, 118, 20}},
                                                      {"SlowButton", {5, 72, 124, 22}},
                                                      {"FastSpinEdit", {131, 96, 37, 22}},
                                                      {"SlowSpinEdit", {131, 72, 37, 22}},
                                                      {"StaticText1", {5, 33, 56, 17}},
                                                      {"StaticText2", {5, 54, 61, 17}},
                                                      {"StaticText5", {172, 98, 22, 17}},
                                                      {"StaticText6", {172, 75, 22, 17}},
                                                      {"InsideOutButton", {5, 120, 124, 22}},
                                                      {"AboutButton", {143, 5, 39, 20}},
                                                      {"PlayButton", {5, 150, 96, 22}},
                                                      {"UndoButton", {105, 150, 96, 22}},
                                                      {"RedoButton", {205, 150, 97, 22}},
                                                      {"RepeatButton", {5, 176, 96, 22}}};
    const auto Check = [&](TMainForm& Window, const QString& Where) {
      const int More = ExtraRowHeight(Window);
      for (auto [Name, Rect] : Designed) {
        if (std::string_view(Name) == "PlayButton" || std::string_view(Name) == "UndoButton" ||
            std::string_view(Name) == "RedoButton" || std::string_view(Name) == "RepeatButton") {
          Rect.translate(0, More);
        }
        auto* w = Window.findChild<QWidget*>(Name);
        QVERIFY2(w, Name);
        const QRect At = w->geometry();
        const QString What = Where + " " + Name + ": " + QString::number(At.x()) + "," +
                             QString::number(At.y()) + " " + QString::number(At.width()) + "x" +
                             QString::number(At.height());
        QVERIFY2(At.topLeft() == Rect.topLeft() && At.height() == Rect.height(), qPrintable(What));
        if (auto* Label = qobject_cast<TStaticText*>(w)) {
          const int Needed = Label->fontMetrics().horizontalAdvance(Label->text()) + 4;
          QVERIFY2(At.width() == std::max(Rect.width(), Needed), qPrintable(What));
        } else {
          QVERIFY2(At.width() == Rect.width(), qPrintable(What));
        }
      }
    };
    const auto CheckSizes = [&](TMainForm& Window, const QString& Language) {
      const int More = ExtraRowHeight(Window);
      const int Width = Window.minimumSizeHint().width();
      QVERIFY(Width >= 307);
      QCOMPARE(Window.size(), QSize(Width, 345 + More));
      Check(Window, Language + " default");
      const QString Fault = OperationRowsFault(Window);
      QVERIFY2(Fault.isEmpty(), qPrintable(Language + ": " + Fault));
      // The stop and the recent files beside repeat, clear of each other, their captions whole.
      for (const TButton* b : {Window.StopButton, Window.RecentButton}) {
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(Language + " " + b->text()));
      }
      QCOMPARE(Window.StopButton->x(), 105);
      QVERIFY(Window.RecentButton->x() > Window.StopButton->geometry().right());
      QCOMPARE(Window.Waveform->geometry(), QRect(5, 220 + More, Width - 10, 80));
      Window.resize(600, 400);
      Check(Window, Language + " 600x400");
      QCOMPARE(Window.Waveform->geometry(), QRect(5, 220 + More, 590, 135 - More));
      Window.resize(50, 30);
      QCOMPARE(Window.size(), QSize(Width, 297 + More));
      Check(Window, Language + " smallest");
      QCOMPARE(Window.Waveform->geometry(), QRect(5, 220 + More, Width - 10, 32));
    };
    CheckSizes(*Form, "ru");
    Form.reset();
    const TTranslations English(TLanguage::English);
    QVERIFY(English.Loaded());
    TMainForm Window(TLanguage::English);
    QCOMPARE(Window.StaticText2->text(), QString("Status:"));
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    CheckSizes(Window, "en");
  }

  void theApplicationNamesItsDesktopEntry() {
    PresentApplication();
    QCOMPARE(QGuiApplication::desktopFileName(), QString(SONOFLEX_APP_ID));
    QCOMPARE(QApplication::applicationVersion(), QString(SONOFLEX_VERSION));
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)));
  }

  void tabOrderFollowsCreation() {
    const QList<QWidget*> Expected{Form->OpenButton,      Form->FastButton,   Form->SaveButton,
                                   Form->SlowButton,      Form->FastSpinEdit, Form->SlowSpinEdit,
                                   Form->InsideOutButton, Form->AboutButton};
    QWidget* w = Form->OpenButton;
    for (int i = 1; i < Expected.size(); ++i) {
      w = w->nextInFocusChain();
      // The arrows of a factor field take no focus.
      while (w->focusPolicy() == Qt::NoFocus || !Expected.contains(w)) w = w->nextInFocusChain();
      QCOMPARE(w, Expected[i]);
    }
  }

  void captionsFitTheirControls() {
    for (QPushButton* b : Form->findChildren<QPushButton*>()) {
      if (b->window() != Form.get()) continue;
      const int Text = b->fontMetrics().horizontalAdvance(b->text().trimmed());
      QVERIFY2(Text + 4 <= b->width(), qPrintable(b->objectName()));
    }
    for (QLabel* l : Form->findChildren<TStaticText*>()) {
      QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
               qPrintable(l->objectName()));
    }
  }

  void guardedCommandsRefuseBeforeAnyOpen() {
    for (QPushButton* b : {static_cast<QPushButton*>(Form->SaveButton),
                           static_cast<QPushButton*>(Form->InsideOutButton),
                           static_cast<QPushButton*>(Form->FastButton),
                           static_cast<QPushButton*>(Form->SlowButton)}) {
      TBoxSeen Box;
      CloseNextBox(Box);
      QTest::mouseClick(b, Qt::LeftButton);
      QVERIFY(Box.Shown);
      QCOMPARE(Box.Caption, QString("Ошибка"));
      QCOMPARE(Box.Text, QString("Исходный файл не открыт"));
      QCOMPARE(Status(), QString("Исходный файл не открыт"));
    }
  }

  void aboutShowsItsBox() {
    TBoxSeen Box;
    CloseNextBox(Box);
    QTest::mouseClick(Form->AboutButton, Qt::LeftButton);
    QCOMPARE(Box.Caption, QString("About"));
    QVERIFY(Box.Text.startsWith("Сонофлекс v08.2003\n\n"));
    QVERIFY(Box.Text.contains("Версия " SONOFLEX_VERSION " "));
    QVERIFY(!Box.Text.contains('\r'));
  }

  void openThroughTheDialog() {
    Open(Path("a.wav"));
    QCOMPARE(Status(), QString("Исходный файл открыт"));
    QCOMPARE(Form->Gauge->Progress(), 0);
    QCOMPARE(QString::fromStdString(Form->Commands().FileName), Path("a.wav"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{4000});

    // The dialog comes back with the path it gave last time; cancelling changes nothing.
    QString Prefilled;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      Prefilled = d->selectedFiles().value(0);
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QCOMPARE(Prefilled, Path("a.wav"));
    QCOMPARE(Status(), QString("Исходный файл открыт"));
  }

  void aFailedOpenIsReported() {
    TBoxSeen Box;
    CloseNextBox(Box);
    Open(Path("ac3.wav"));
    QCOMPARE(Box.Caption, QString("Sonoflex"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QVERIFY(Box.Text.contains("FormatTag = 8192"));
    QVERIFY(Box.Text.endsWith('.'));
    QCOMPARE(Status(), QString("Исходный файл не открыт"));
    QVERIFY(Form->OpenButton->isEnabled());
  }

  void startUpOpensTheNamedFile() {
    StartWith({Path("a.wav")});
    QCOMPARE(Status(), QString("Исходный файл не открыт"));  // not before the event loop runs
    QTRY_COMPARE(Status(), QString("Исходный файл открыт"));
    QCOMPARE(Form->Gauge->Progress(), 0);
    QCOMPARE(QString::fromStdString(Form->Commands().FileName), Path("a.wav"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{4000});
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Обращение звучания выполнено"));
    QTest::mouseClick(Form->FastButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Ускорение звучания выполнено"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{2000});
  }

  void startUpWithAMissingFileReportsItOverTheWindow() {
    TBoxSeen Box;
    QWidget* Owner = nullptr;
    WhenModal<QMessageBox>([&](QMessageBox* b) {
      Box = {b->windowTitle(), b->text(), b->icon(), true};
      Owner = b->parentWidget();
      QTest::keyClick(b, Qt::Key_Return);
    });
    StartWith({Path("missing.wav")});
    QTRY_VERIFY(Box.Shown);
    QCOMPARE(Box.Caption, QString("Sonoflex"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QCOMPARE(Box.Text,
             "Cannot open file " + Path("missing.wav") + ".\nНет такого файла или каталога.");
    QCOMPARE(Owner, Form.get());
    // The window is as it started, and goes on working.
    QCOMPARE(Status(), QString("Исходный файл не открыт"));
    QCOMPARE(Form->Gauge->Progress(), 0);
    QVERIFY(Form->Commands().Sound.Data.empty());
    QVERIFY(Form->OpenButton->isEnabled());
    Open(Path("a.wav"));
    QCOMPARE(Status(), QString("Исходный файл открыт"));
  }

  void aDroppedWaveFileIsOpened() {
    const auto [Entered, Dropped] = Drop({QUrl::fromLocalFile(Path("a.wav"))});
    QVERIFY(Entered);
    QVERIFY(Dropped);
    QTRY_COMPARE(Status(), QString("Исходный файл открыт"));
    QCOMPARE(QString::fromStdString(Form->Commands().FileName), Path("a.wav"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{4000});
    QCOMPARE(Form->Gauge->Progress(), 0);

    // The extension in capitals is still a WAVE file's.
    WriteFile(*Dir / "LOUD.WAV", Riff({Fmt(1, 1, 8000, 8), Data(Ramp(10))}));
    QCOMPARE(Drop({QUrl::fromLocalFile(Path("LOUD.WAV"))}), std::make_pair(true, true));
    QTRY_COMPARE(Form->Commands().Sound.Data.size(), size_t{10});
  }

  void dropsOtherThanOneLocalWaveFileAreRefused() {
    WriteFile(*Dir / "notes.txt", {1, 2, 3});
    const QList<QList<QUrl>> Refused{
        {QUrl("https://example.org/a.wav")},
        {QUrl::fromLocalFile(Path("a.wav")), QUrl::fromLocalFile(Path("big.wav"))},
        {QUrl::fromLocalFile(Path("notes.txt"))},
        {},
    };
    for (const QList<QUrl>& Urls : Refused) {
      QCOMPARE(Drop(Urls), std::make_pair(false, false));
    }
    QMimeData Text;
    Text.setText(Path("a.wav"));
    QDropEvent Plain(QPointF(10, 10), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Plain);
    QVERIFY(!Plain.isAccepted());
    QTest::qWait(20);
    QCOMPARE(Status(), QString("Исходный файл не открыт"));
    QVERIFY(Form->Commands().FileName.empty());
  }

  void aDropWhileACommandRunsIsRefused() {
    std::pair<bool, bool> During;
    QTimer::singleShot(0, [&] { During = Drop({QUrl::fromLocalFile(Path("a.wav"))}); });
    Open(Path("big.wav"));
    QCOMPARE(During, std::make_pair(false, false));
    QTest::qWait(20);
    QCOMPARE(QString::fromStdString(Form->Commands().FileName), Path("big.wav"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{4 << 20});
  }

  void transformsThroughTheButtons() {
    Open(Path("a.wav"));
    Form->FastSpinEdit->SetValue(4);
    QTest::mouseClick(Form->FastButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Ускорение звучания выполнено"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{1000});
    Form->SlowSpinEdit->SetValue(3);
    QTest::mouseClick(Form->SlowButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Замедление звучания выполнено"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{3000});
    const auto Before = Form->Commands().Sound.Data;
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Обращение звучания выполнено"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{3000});
    QVERIFY(Form->Commands().Sound.Data != Before);
    QCOMPARE(Form->Gauge->Progress(), 0);
  }

  // Every row of the registry has its button, with its row's text, and a click runs that row.
  void everyOperationHasItsButton() {
    Open(Path("a.wav"));
    for (const TOperationInfo* Operation : Operations()) {
      auto* Button = Form->findChild<TButton*>(Operation->Button);
      QVERIFY2(Button, Operation->Button);
      QCOMPARE(Button->text(), QString::fromUtf8(Operation->ButtonText));
      QVERIFY(!Operation->TakesFactor() ||
              Form->findChild<QWidget*>(QString::fromUtf8(Operation->FactorField)));
      QTest::mouseClick(Button, Qt::LeftButton);
      QCOMPARE(Status(), QString::fromUtf8(Operation->Status.Done));
    }
  }

  // Before any save, the save dialog opens beside the sound's file, wherever that came from;
  // then it comes back with the path it gave. The open dialog starts with an empty name.
  void saveDialogStartsBesideTheSound() {
    QString OpenName;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      OpenName = d->findChild<QLineEdit*>("fileNameEdit")->text();
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QCOMPARE(OpenName, QString());

    std::filesystem::create_directory(*Dir / "sub");
    WriteFile(*Dir / "sub" / "b.wav", Riff({Fmt(1, 1, 8000, 8), Data(Ramp(10))}));
    StartWith({Path("sub/b.wav")});
    QTRY_COMPARE(Status(), QString("Исходный файл открыт"));
    QString SaveFolder, SaveName;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      SaveFolder = d->directory().absolutePath();
      SaveName = d->findChild<QLineEdit*>("fileNameEdit")->text();
      TypeFileName(d, Path("out.wav"));
    });
    QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
    QCOMPARE(SaveFolder, Path("sub"));
    QCOMPARE(SaveName, QString());
    QCOMPARE(Status(), QString("Результат сохранен"));

    Open(Path("a.wav"));
    QString Prefilled;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      Prefilled = d->selectedFiles().value(0);
      d->reject();
    });
    QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
    QCOMPARE(Prefilled, Path("out.wav"));
  }

  // A file dialog larger than the screen's desktop is brought within it, buttons and all.
  void fileDialogsFitTheScreen() {
    Form->OpenDialog->resize(4000, 3000);
    QRect Room, Frame, Cancel;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      Room = d->screen()->availableGeometry();
      Frame = d->frameGeometry();
      QWidget* b = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
      Cancel = QRect(b->mapToGlobal(QPoint()), b->size());
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QVERIFY2(Room.contains(Frame), qPrintable(QString("%1,%2 %3x%4")
                                                  .arg(Frame.x())
                                                  .arg(Frame.y())
                                                  .arg(Frame.width())
                                                  .arg(Frame.height())));
    QVERIFY(Room.contains(Cancel));
  }

  // The folder listing shows each file's size, type and date in full, and room for its name.
  void fileDialogsShowTheirColumnsInFull() {
    QStringList Cut;
    int NameWidth = 0, Wanted = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->setDirectory(QString::fromStdString(Dir->Path.string()));
      auto* View = d->findChild<QTreeView*>("treeView");
      d->setViewMode(QFileDialog::Detail);
      const QAbstractItemModel* Model = View->model();
      if (!QTest::qWaitFor([&] { return Model->rowCount(View->rootIndex()) >= 3; })) {
        Cut << "the folder was not listed";
      }
      // The sizes and types come in after the names.
      if (!QTest::qWaitFor([&] {
            for (int Row = 0; Row < Model->rowCount(View->rootIndex()); ++Row) {
              if (Model->index(Row, 1, View->rootIndex()).data().toString().isEmpty()) return false;
            }
            return true;
          })) {
        Cut << "the sizes were not listed";
      }
      // What an item view keeps either side of a cell's text.
      const int Margins = 2 * (View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
      const auto CutCells = [&] {
        QStringList Cells;
        for (int Row = 0; Row < Model->rowCount(View->rootIndex()); ++Row) {
          for (int Column = 1; Column < View->header()->count(); ++Column) {
            const QString Text = Model->index(Row, Column, View->rootIndex()).data().toString();
            const int Needed = View->fontMetrics().horizontalAdvance(Text) + Margins;
            if (View->header()->sectionSize(Column) < Needed) {
              Cells << QString("%1 in %2 px").arg(Text).arg(View->header()->sectionSize(Column));
            }
          }
        }
        return Cells;
      };
      // The types come in later still, each followed by the header's resize, which the event
      // loop does next: the columns are read once they have settled.
      QStringList Last;
      // Columns still cut when the wait gives up are what the check below reports.
      [[maybe_unused]] const bool Settled =
          QTest::qWaitFor([&] { return (Last = CutCells()).isEmpty(); });
      Cut << Last;
      NameWidth = View->header()->sectionSize(0);
      Wanted = View->fontMetrics().horizontalAdvance(QString(20, 'n'));
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QVERIFY2(Cut.isEmpty(), qPrintable(Cut.join(", ")));
    QVERIFY2(NameWidth >= Wanted, qPrintable(QString("%1 < %2").arg(NameWidth).arg(Wanted)));
  }

  void saveThroughTheDialog() {
    Open(Path("a.wav"));
    // No extension typed: the dialog adds ".wav".
    Save(Path("out"));
    QCOMPARE(Status(), QString("Результат сохранен"));
    QCOMPARE(ReadFile(*Dir / "out.wav"), ReadFile(*Dir / "a.wav"));

    // Saving over an existing file asks first.
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    bool Asked = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      WhenModal<QMessageBox>([&](QMessageBox* Box) {
        Asked = true;
        Box->button(QMessageBox::Yes)->click();
      });
      TypeFileName(d, Path("out.wav"));
    });
    QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
    QVERIFY(Asked);
    QCOMPARE(Status(), QString("Результат сохранен"));
    QVERIFY(ReadFile(*Dir / "out.wav") != ReadFile(*Dir / "a.wav"));
    QCOMPARE(ReadFile(*Dir / "out.wav").size(), size_t{4044});
  }

  // The title names the file the sound came from or went to; a failed open names none.
  void theTitleNamesTheFile() {
    Open(Path("a.wav"));
    QCOMPARE(Form->windowTitle(), QString::fromUtf8("a.wav[*] — Sonoflex"));
    QCOMPARE(Form->isWindowModified(), Form->Commands().Modified());
    TBoxSeen Seen;
    CloseNextBox(Seen);
    Open(Path("missing.wav"));
    QVERIFY(Seen.Shown);
    QCOMPARE(Form->windowTitle(), QString::fromUtf8("a.wav[*] — Sonoflex"));
    Save(Path("out"));
    QCOMPARE(Form->windowTitle(), QString::fromUtf8("out.wav[*] — Sonoflex"));
  }

  // The lines under the strip: length and format, and under them the selection; float says so.
  // A screen reader reads both in one.
  void theInfoLineShowsLengthAndFormat() {
    QCOMPARE(Form->SoundInfoText->text(), QString());
    Open(Path("a.wav"));  // 1000 frames at 8000 Hz
    const QString Format =
        QString::fromUtf8("Длительность 0:00.125 · 8\u00A0000 Гц, стерео, 16 бит");
    QCOMPARE(Form->SoundInfoText->text(), Format + "\n");
    QCOMPARE(Form->SoundInfoText->accessibleDescription(), Format);
    Form->Waveform->setFocus();
    QTest::keyClick(Form->Waveform, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Form->SoundInfoText->text(),
             Format + QString::fromUtf8("\nВыделено 0:00.000–0:00.125"));
    QCOMPARE(Form->SoundInfoText->accessibleDescription(),
             Format + QString::fromUtf8(" · Выделено 0:00.000–0:00.125"));
    TSoundData Float(1, 48000, 32, TSampleBytes(4 * 48000 * 61));
    Float.SampleType = TSampleType::Float;
    Form->SoundWillChange();
    Form->Commands().Sound = std::move(Float);
    Form->Commands().Selection.reset();  // as an open leaves it
    Form->SoundChanged(false);
    QCOMPARE(Form->SoundInfoText->text(),
             QString::fromUtf8(
                 "Длительность 1:01.000 · 48\u00A0000 Гц, моно, 32 бит, плавающая точка\n"));
  }

  // The keys and the mouse of the strip: the cursor, the selection the commands read, the zoom
  // around the cursor and the fit; the screen reader hears the cursor and the selection.
  void theStripMovesItsCursorSelectsAndZooms() {
    Open(Path("a.wav"));
    TWaveform* Strip = Form->Waveform;
    TMain& Main = Form->Commands();
    const auto Described = [Strip] {
      return QAccessible::queryAccessibleInterface(Strip)->text(QAccessible::Description);
    };
    QCOMPARE(Strip->ViewCount(), uint64_t{1000});
    Strip->setFocus();
    QCOMPARE(QApplication::focusWidget(), Strip);
    QTest::keyClick(Strip, Qt::Key_End);
    QCOMPARE(Strip->CursorFrame(), uint64_t{1000});
    QTest::keyClick(Strip, Qt::Key_Home);
    QCOMPARE(Strip->CursorFrame(), uint64_t{0});
    // A step is a twentieth of the view.
    QTest::keyClick(Strip, Qt::Key_Right);
    QCOMPARE(Strip->CursorFrame(), uint64_t{50});
    QTest::keyClick(Strip, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(Strip, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Main.Selection, std::optional<TPassage>(TPassage{50, 100}));
    QVERIFY2(Described().contains(QString::fromUtf8("кадры 50–150")), qPrintable(Described()));
    QTest::keyClick(Strip, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(Main.Selection, std::optional<TPassage>(TPassage{50, 50}));
    QTest::keyClick(Strip, Qt::Key_Escape);
    QCOMPARE(Main.Selection, std::nullopt);
    QVERIFY2(Described().contains(QString::fromUtf8("курсор 0:00.012 (кадр 100)")),
             qPrintable(Described()));
    // A drag selects from where it started to where it ended, and plays nothing.
    const int W = Strip->width();
    QTest::mousePress(Strip, Qt::LeftButton, {}, QPoint(W / 4, 20));
    QMouseEvent Move(QEvent::MouseMove, QPointF(W / 2, 20), Strip->mapToGlobal(QPointF(W / 2, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Strip, &Move);
    QTest::mouseRelease(Strip, Qt::LeftButton, {}, QPoint(W / 2, 20));
    QVERIFY(Main.Selection);
    QVERIFY2(std::abs(static_cast<double>(Main.Selection->First) - 250) < 10 &&
                 std::abs(static_cast<double>(Main.Selection->End()) - 500) < 10,
             qPrintable(QString::number(Main.Selection->First) + " " +
                        QString::number(Main.Selection->End())));
    QCOMPARE(Strip->CursorFrame(), Main.Selection->First);
    // A click places the cursor and drops the selection.
    QTest::mouseClick(Strip, Qt::LeftButton, {}, QPoint(W * 3 / 4, 20));
    QCOMPARE(Main.Selection, std::nullopt);
    QVERIFY(std::abs(static_cast<double>(Strip->CursorFrame()) - 750) < 10);
    // Zoom around the cursor, which stays where it is on the screen; as far as some 16 pixels
    // a frame, then Ctrl+0 fits the sound again.
    const uint64_t Cursor = Strip->CursorFrame();
    QTest::keyClick(Form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(Strip->ViewCount(), uint64_t{500});
    QVERIFY(Strip->ViewFirst() <= Cursor && Cursor <= Strip->ViewFirst() + 500);
    QVERIFY(Form->WaveformScrollBar->isEnabled());
    for (int i = 0; i < 12; ++i) QTest::keyClick(Form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(Strip->ViewCount(), static_cast<uint64_t>(std::max(2, Strip->InnerWidth() / 16)));
    QVERIFY(Strip->ViewFirst() <= Cursor && Cursor <= Strip->ViewFirst() + Strip->ViewCount());
    // The scroll bar moves the view along.
    Form->WaveformScrollBar->setValue(0);
    QCOMPARE(Strip->ViewFirst(), uint64_t{0});
    QTest::keyClick(Form.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(Strip->ViewCount(), uint64_t{1000});
    QVERIFY(!Form->WaveformScrollBar->isEnabled());
    QTest::keyClick(Strip, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Main.Selection, std::optional<TPassage>(TPassage{0, 1000}));
    // A command keeps the selection the commands leave.
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QCOMPARE(Strip->Selection(), Main.Selection);
  }

  void statusLineWidensForALongerText() {
    const QRect Before = Form->StatusStaticText->geometry();
    Form->SetStatusText(FindOperation("slow-down")->Status.Working);
    const QRect After = Form->StatusStaticText->geometry();
    QCOMPARE(After.topLeft(), Before.topLeft());
    QVERIFY(After.width() > Before.width());
    QVERIFY(Form->StatusStaticText->fontMetrics().horizontalAdvance(
                FindOperation("slow-down")->Status.Working) <= After.width());
  }

  void controlsAreDisabledWhileACommandRuns() {
    QList<bool> EnabledDuring;
    Form->DuringCommand = [&] {
      for (QWidget* w : std::initializer_list<QWidget*>{
               Form->OpenButton, Form->SaveButton, Form->FastButton, Form->SlowButton,
               Form->InsideOutButton, Form->AboutButton, Form->FastSpinEdit, Form->SlowSpinEdit}) {
        EnabledDuring << w->isEnabled();
      }
      // A press that still arrives starts nothing.
      QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
    };
    Open(Path("big.wav"));
    QCOMPARE(EnabledDuring, QList<bool>(8, false));
    QCOMPARE(Status(), QString("Исходный файл открыт"));
    QVERIFY(Form->SaveButton->isEnabled());
    // The focus goes back where it was (it shows once the window is active again).
    QCOMPARE(Form->focusWidget(), Form->OpenButton);
  }

  // The play button asks the sound server. The suite runs with none; the playback test runs
  // this case again beside a server of its own (SONOFLEX_SOUND_SERVER=1), where the formats the
  // server cannot take are refused by name and the rest play until a command changes the sound.
  void playbackTellsWhyItCannotPlay_data() {
    QTest::addColumn<TSoundData>("Sound");
    QTest::addColumn<QString>("Refusal");  // with a server; "-" plays
    QTest::newRow("stereo 16-bit") << TSoundData{2, 44100, 16, Ramp(4 << 20)} << "-";
    QTest::newRow("no frames") << TSoundData{2, 44100, 16, {}} << "В звуке нет ни одного кадра";
    QTest::newRow("64 channels")
        << TSoundData{64, 44100, 16, Ramp(256)}
        << "Звуковой сервер не принимает этот формат: каналов 64, 44100 Гц";
    QTest::newRow("700000 Hz") << TSoundData{2, 700000, 24, Ramp(600)}
                               << "Звуковой сервер не принимает этот формат: каналов 2, 700000 Гц";
    QTest::newRow("20 Hz") << TSoundData{1, 20, 8, Ramp(100)}
                           << "Звуковой сервер не принимает этот формат: каналов 1, 20 Гц";
  }

  void playbackTellsWhyItCannotPlay() {
    QFETCH(TSoundData, Sound);
    QFETCH(QString, Refusal);
    const bool Server = qEnvironmentVariable("SONOFLEX_SOUND_SERVER") == "1";
    if (!Server) Refusal = "Нет звукового сервера или устройства вывода";
    TButton* Play = Form->PlayButton;
    QCOMPARE(Play->toolTip(), Server ? QString() : Refusal);  // before any open
    Form->Commands().Sound = Sound;
    Form->SetStatusText(StatusText::Opened);
    Form->Commands().SoundOpened = true;
    Form->SetCommandsEnabled(true);
    QCOMPARE(Play->isEnabled(), Refusal == "-");
    QCOMPARE(Play->toolTip(), Refusal == "-" ? QString() : Refusal);
    if (Refusal == "-") {
      const auto Name = [Play] {
        return QAccessible::queryAccessibleInterface(Play)->text(QAccessible::Name);
      };
      QTest::mouseClick(Play, Qt::LeftButton);
      QCOMPARE(Play->text(), QString("Остановить"));
      QCOMPARE(Name(), QString("Остановить"));
      // A change of the sound stops it first.
      QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
      QCOMPARE(Status(), QString("Обращение звучания выполнено"));
      QCOMPARE(Play->text(), QString("Прослушать"));
      QCOMPARE(Name(), QString("Прослушать"));
      QVERIFY(Play->isEnabled());
    } else {
      // The window works on.
      QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
      QCOMPARE(Status(), QString("Обращение звучания выполнено"));
      QVERIFY(!Play->isEnabled());
    }
  }

  void closingWhileACommandRunsLetsItFinish() {
    bool VisibleAfterClose = false, Closed = false;
    Form->DuringCommand = [&] {
      Closed = Form->close();
      VisibleAfterClose = Form->isVisible();
    };
    Open(Path("big.wav"));
    QVERIFY(!Closed);
    QVERIFY(VisibleAfterClose);
    QCOMPARE(Status(), QString("Исходный файл открыт"));
    QTRY_VERIFY(!Form->isVisible());
  }

  // With a sound that differs from its file, closing asks as editors do: save (the save
  // command, its dialog and all), discard, or cancel; a save cancelled or failed keeps the window.
  void closingWithChangesAsks_data() {
    QTest::addColumn<QString>("Answer");
    QTest::addColumn<bool>("Closes");
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("discard") << "discard" << true;
    QTest::newRow("save") << "save" << true;
    QTest::newRow("save, its dialog cancelled") << "save, cancelled" << false;
    QTest::newRow("save, failing") << "save, failing" << false;
  }
  void closingWithChangesAsks() {
    QFETCH(QString, Answer);
    QFETCH(bool, Closes);
    // Nothing changed: no question.
    Open(Path("a.wav"));
    QVERIFY(Form->close());
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QVERIFY(Form->isWindowModified());
    QString Asked;
    WhenModal<QMessageBox>([&](QMessageBox* Box) {
      QStringList Buttons;
      for (QAbstractButton* b : Box->buttons()) Buttons << b->text();
      Buttons.sort();
      Asked = Box->text() + "\n" + Box->informativeText() + "\n" + Buttons.join(";");
      if (Answer == "Escape") return QTest::keyClick(Box, Qt::Key_Escape);
      const auto Which = Answer == "discard"  ? QMessageBox::Discard
                         : Answer == "cancel" ? QMessageBox::Cancel
                                              : QMessageBox::Save;
      Box->button(Which)->click();
    });
    if (Answer.startsWith("save")) {
      fs::create_directory(*Dir / "folder.wav");
      const QString Name = Path(Answer == "save, failing" ? "missing/out.wav" : "saved.wav");
      WhenModal<QFileDialog>([&, Name](QFileDialog* d) {
        if (Answer == "save, cancelled") return d->reject();
        // The failed save's box is looked for only once the question has gone, so that the
        // question is never taken for it.
        if (Answer == "save, failing")
          WhenModal<QMessageBox>([](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Return); });
        TypeFileName(d, Name);
      });
    }
    QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(Asked, QString("Сохранить изменения в файле «a.wav» перед закрытием?\n"
                            "Если не сохранить, изменения будут потеряны.\n"
                            "Не сохранять;Отмена;Сохранить"));
    QTRY_COMPARE(Form->isVisible(), !Closes);
    if (Answer == "save") {
      QCOMPARE(ReadFile(*Dir / "saved.wav").size(), ReadFile(*Dir / "a.wav").size());
      QVERIFY(ReadFile(*Dir / "saved.wav") != ReadFile(*Dir / "a.wav"));
    }
    if (!Closes) QVERIFY(Form->isWindowModified());
  }

  // A close during a command waits for it, then asks; told to stay, the window goes on.
  void closingDuringACommandAsksWhenItEnds() {
    Open(Path("big.wav"));
    bool Asked = false;
    Form->DuringCommand = [&] { QVERIFY(!Form->close()); };
    WhenModal<QMessageBox>([&](QMessageBox* Box) {
      Asked = !Form->Commands().Running();
      Box->button(QMessageBox::Cancel)->click();
    });
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QTRY_VERIFY(Asked);
    QVERIFY(Form->isVisible());
    QTRY_VERIFY(Form->InsideOutButton->isEnabled());
    QCOMPARE(Status(), QString("Обращение звучания выполнено"));
  }

  // Escape and the stop button stop a command: the sound, its selection and its history as
  // they were, byte for byte, and the strip shows the sound, greyed, while the command runs.
  void aCommandCanBeStopped_data() {
    QTest::addColumn<bool>("ByKey");
    QTest::newRow("Escape") << true;
    QTest::newRow("stop button") << false;
  }
  void aCommandCanBeStopped() {
    QFETCH(bool, ByKey);
    Open(Path("big.wav"));
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    Form->Waveform->SetSelection(TPassage{1000, 500000});
    Form->Commands().Selection = Form->Waveform->Selection();
    QTRY_VERIFY(Form->Waveform->PictureReady());
    const TSampleBytes Before = Form->Commands().Sound.Data;
    const auto Selection = Form->Commands().Selection;
    const QString Undo = Form->UndoButton->toolTip(), Redo = Form->RedoButton->toolTip();
    QVERIFY(!Form->StopButton->isEnabled());
    QImage During;
    bool StopEnabled = false, FocusOnStop = true;
    Form->DuringCommand = [&] {
      During = Form->Waveform->grab().toImage();
      StopEnabled = Form->StopButton->isEnabled();
      // The keys meant for the greyed button (a second Space) do not land on the stop.
      FocusOnStop = QApplication::focusWidget() == Form->StopButton;
      if (ByKey)
        QTest::keyClick(Form.get(), Qt::Key_Escape);
      else
        QTest::mouseClick(Form->StopButton, Qt::LeftButton);
    };
    Form->SlowSpinEdit->setText("5");
    // From the keyboard, as a person who then presses on.
    Form->SlowButton->setFocus();
    QTest::keyClick(Form->SlowButton, Qt::Key_Space);
    QVERIFY(StopEnabled);
    QVERIFY(!FocusOnStop);
    QCOMPARE(Status(), QString("Остановлено: замедление в 5 раз"));
    QVERIFY(Form->Commands().Sound.Data == Before);
    QCOMPARE(Form->Commands().Selection, Selection);
    QCOMPARE(Form->Waveform->Selection(), Selection);
    QCOMPARE(Form->UndoButton->toolTip(), Undo);
    QCOMPARE(Form->RedoButton->toolTip(), Redo);
    QVERIFY(!Form->StopButton->isEnabled());
    QVERIFY(Form->SlowButton->isEnabled());
    // The strip showed more than blank paper in its frame: the sound, behind a veil.
    QSet<QRgb> Colours;
    for (int y = 2; y < During.height() - 2; ++y) {
      for (int x = 2; x < During.width() - 2; ++x) Colours.insert(During.pixel(x, y));
    }
    QVERIFY2(Colours.size() >= 2, qPrintable(QString::number(Colours.size())));
    QVERIFY(!Colours.contains(qRgb(255, 255, 255)));
    // Idle, Escape is the strip's again: it drops the selection.
    Form->Waveform->setFocus();
    QTest::keyClick(Form->Waveform, Qt::Key_Escape);
    QCOMPARE(Form->Commands().Selection, std::nullopt);
  }

  // Shift+click stretches the selection from its end farther from the click, wherever the
  // cursor is (playback leaves it at the passage's start).
  void shiftClickExtendsFromTheFarEnd() {
    Open(Path("a.wav"));
    TWaveform* Strip = Form->Waveform;
    const int W = Strip->width();
    const auto Frame = [&](int X) { return static_cast<uint64_t>(std::llround(1000.0 * X / W)); };
    const auto Near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= 10; };
    const auto Selected = [&] { return Form->Commands().Selection.value_or(TPassage{0, 0}); };
    Strip->SetSelection(TPassage{300, 200});
    Form->Commands().Selection = Strip->Selection();
    Strip->SetCursorFrame(300);  // where playback of the passage leaves it
    QTest::mouseClick(Strip, Qt::LeftButton, Qt::ShiftModifier, QPoint(W * 8 / 10, 20));
    QVERIFY2(Selected().First == 300 && Near(Selected().End(), Frame(W * 8 / 10)),
             qPrintable(QString("%1-%2").arg(Selected().First).arg(Selected().End())));
    // Before the start: the far end is the end.
    Strip->SetCursorFrame(Selected().End());
    QTest::mouseClick(Strip, Qt::LeftButton, Qt::ShiftModifier, QPoint(W / 10, 20));
    QVERIFY2(Near(Selected().First, Frame(W / 10)) && Near(Selected().End(), Frame(W * 8 / 10)),
             qPrintable(QString("%1-%2").arg(Selected().First).arg(Selected().End())));
    // Without a selection, from the cursor.
    Strip->SetSelection(std::nullopt);
    Form->Commands().Selection.reset();
    Strip->SetCursorFrame(500);
    QTest::mouseClick(Strip, Qt::LeftButton, Qt::ShiftModifier, QPoint(W * 7 / 10, 20));
    QVERIFY(Selected().First == 500 && Near(Selected().End(), Frame(W * 7 / 10)));
  }

  // The first window holds a strip that shows a sound (at least 800 x 240 where the screen
  // has the room), at the designed place as far as the screen allows; never smaller than the
  // controls need.
  void theFirstWindowIsLargeEnough_data() {
    QTest::addColumn<QRect>("Room");
    QTest::newRow("1600x1000") << QRect(0, 0, 1600, 1000);
    QTest::newRow("1280x800, a panel on top") << QRect(0, 30, 1280, 770);
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768);
    QTest::newRow("640x400") << QRect(0, 0, 640, 400);
    QTest::newRow("second screen") << QRect(1600, 0, 1920, 1080);
  }
  void theFirstWindowIsLargeEnough() {
    QFETCH(QRect, Room);
    const QSize Smallest = Form->minimumSizeHint(), Frame(8, 30);
    const QRect Placed = FirstWindowGeometry(Smallest, Room, Frame);
    QVERIFY(Placed.width() >= Smallest.width() && Placed.height() >= Smallest.height());
    Form->resize(Placed.size());
    const QSize Strip = Form->Waveform->size();
    if (Room.width() >= 1000 && Room.height() >= 700) {
      QVERIFY2(Strip.width() >= 800 && Strip.height() >= 240,
               qPrintable(QString("%1x%2").arg(Strip.width()).arg(Strip.height())));
    }
    if (Room.width() >= Smallest.width() + 8 && Room.height() >= Smallest.height() + 30) {
      QVERIFY(Room.contains(QRect(Placed.topLeft(), Placed.size() + Frame)));
    }
    if (Room == QRect(0, 0, 1600, 1000)) QCOMPARE(Placed.topLeft(), QPoint(193, 120));
  }

  // Size, place and the recent files are kept in the user's config folder for the next start;
  // the recent list opens a file from the keyboard.
  void theSessionIsKeptForTheNextStart() {
    const fs::path Kept = Config->Path / "sonoflex" / "sonoflex.conf";
    fs::remove(Kept);
    Form.reset();
    Form = std::make_unique<TCountingForm>();
    Form->RestoreSession();
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QVERIFY(!Form->RecentButton->isEnabled());
    Open(Path("a.wav"));
    Save(Path("b.wav"));
    QCOMPARE(Status(), QString("Результат сохранен"));
    QCOMPARE(Form->RecentFiles(), QStringList({Path("b.wav"), Path("a.wav")}));
    Form->resize(900, 600);
    QVERIFY(Form->close());
    QVERIFY(fs::exists(Kept));
    Form = std::make_unique<TCountingForm>();
    Form->RestoreSession();
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QCOMPARE(Form->size(), QSize(900, 600));
    QCOMPARE(Form->RecentFiles(), QStringList({Path("b.wav"), Path("a.wav")}));
    // By the keyboard: Tab to the button, Space, the item's digit.
    QVERIFY(Form->RecentButton->isEnabled());
    Form->RecentButton->setFocus();
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(Form->RecentMenu->isVisible());
      const QList<QAction*> Items = Form->RecentMenu->actions();
      QCOMPARE(Items.size(), 2);
      QVERIFY(Items[1]->text().startsWith("&2 a.wav"));
      QTest::keyClick(Form->RecentMenu, Qt::Key_2);
    });
    QTest::keyClick(Form->RecentButton, Qt::Key_Space);
    QTRY_COMPARE(Status(), QString("Исходный файл открыт"));
    QCOMPARE(Form->windowTitle(), QString::fromUtf8("a.wav[*] — Sonoflex"));
    QCOMPARE(Form->RecentFiles(), QStringList({Path("a.wav"), Path("b.wav")}));
    // At most ten, newest first.
    for (int i = 0; i < 12; ++i) {
      const std::string Name = QString("r%1.wav").arg(i).toStdString();
      fs::copy_file(*Dir / "a.wav", *Dir / Name);
      Form->Commands().OpenFile((*Dir / Name).string());
    }
    QCOMPARE(Form->RecentFiles().size(), TMainForm::MostRecentFiles);
    QCOMPARE(Form->RecentFiles().front(), Path("r11.wav"));
  }

  // A blank save name greys Save, and the dialog says why beside it.
  void aBlankSaveNameSaysWhy() {
    Open(Path("a.wav"));
    bool Greyed = false, Told = false, Cleared = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      auto* Edit = d->findChild<QLineEdit*>("fileNameEdit");
      auto* Note = d->findChild<QLabel*>("BlankNameNote");
      QPushButton* Button = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
      Edit->clear();
      QTest::keyClicks(Edit, " .wav");
      Greyed = !Button->isEnabled();
      Told = Note && Note->isVisible() &&
             Note->text() == QString("Имя файла не может состоять из одних пробелов");
      QTest::keyClicks(Edit, "x");
      Cleared = Button->isEnabled() && Note && !Note->isVisible();
      d->reject();
    });
    QTest::mouseClick(Form->SaveButton, Qt::LeftButton);
    QVERIFY(Greyed);
    QVERIFY(Told);
    QVERIFY(Cleared);
  }

  void shortcutsPressTheirButtonsAndClose() {
    int Dialogs = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      ++Dialogs;
      d->reject();
    });
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Dialogs, 1);
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    TBoxSeen Box;
    CloseNextBox(Box);
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Box.Caption, QString("Ошибка"));  // the save command's guard
    QVERIFY(Form->OpenButton->toolTip().contains("Ctrl+O"));
    QVERIFY(Form->SaveButton->toolTip().contains("Ctrl+S"));
    for (Qt::Key Key : {Qt::Key_Q, Qt::Key_W}) {
      Form->show();
      Form->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Form.get()));
      QTest::keyClick(Form.get(), Key, Qt::ControlModifier);
      QVERIFY(!Form->isVisible());
    }
  }

  // Undo and redo answer the keys the desktop has for them and those the window always had,
  // each key one press of its button.
  void undoAndRedoKeysPressTheirButtons() {
    Form->Commands().Sound = TSoundData{2, 8000, 16, Ramp(4000)};
    Form->SetStatusText(StatusText::Opened);
    Form->Commands().SoundOpened = true;
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QSignalSpy Undos(Form->UndoButton, &QPushButton::clicked);
    QSignalSpy Redos(Form->RedoButton, &QPushButton::clicked);
    const QList<QKeySequence> UndoKeys = QKeySequence::keyBindings(QKeySequence::Undo)
                                         << QKeySequence("Ctrl+Z");
    const QList<QKeySequence> RedoKeys = QKeySequence::keyBindings(QKeySequence::Redo)
                                         << QKeySequence("Ctrl+Shift+Z") << QKeySequence("Ctrl+Y");
    for (const QKeySequence& Key : UndoKeys) {
      QTest::keySequence(Form.get(), Key);
      QVERIFY2(Undos.count() == 1 && Status() == "Отменено: обращение", qPrintable(Key.toString()));
      Undos.clear();
      QTest::mouseClick(Form->RedoButton, Qt::LeftButton);
      Redos.clear();
    }
    for (const QKeySequence& Key : RedoKeys) {
      QTest::mouseClick(Form->UndoButton, Qt::LeftButton);
      Undos.clear();
      QTest::keySequence(Form.get(), Key);
      QVERIFY2(Redos.count() == 1 && Status() == "Возвращено: обращение",
               qPrintable(Key.toString()));
      Redos.clear();
    }
    QCOMPARE(Undos.count(), 0);
  }

  // A shortcut during a command is dropped like a click on its greyed button.
  void shortcutsDuringACommandAreDropped() {
    int Dialogs = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      ++Dialogs;
      d->reject();
    });
    // Opened without the dialog, so the window stays active for the keys.
    Form->Commands().Sound = TSoundData{2, 8000, 16, Ramp(4 << 20)};
    Form->SetStatusText(StatusText::Opened);
    Form->Commands().SoundOpened = true;
    Form->DuringCommand = [&] {
      QVERIFY(Form->isActiveWindow());
      QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
      QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    };
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Обращение звучания выполнено"));
    QTest::qWait(50);
    QCOMPARE(Dialogs, 0);
    QCOMPARE(Form->Beeps, 1);
    // Afterwards they work.
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Dialogs, 1);
  }

  void keyboardPressesOnlyTheFocusedButton() {
    QSignalSpy Clicked(Form->OpenButton, &QPushButton::clicked);
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    QCOMPARE(Clicked.count(), 0);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> Keys[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier}};  // the keypad's Enter
    for (const auto& [Key, Modifiers] : Keys) {
      WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
      QTest::keyClick(Form->OpenButton, Key, Modifiers);
    }
    QCOMPARE(Clicked.count(), 3);
    QCOMPARE(Status(), QString("Исходный файл не открыт"));
  }

  // What the user leaves in the fast factor field, and what pressing its button then runs.
  void factorFieldRunsWhatItShows_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("ResultBytes");  // 1000 stereo 16-bit frames sped up by the factor
    QTest::addColumn<QString>("Shown");
    QTest::newRow("9 is brought back to 5") << "9" << 800 << "5";
    QTest::newRow("0 is brought up to 2") << "0" << 2000 << "2";
    QTest::newRow("+4 is 4") << "+4" << 1000 << "+4";
    QTest::newRow("empty runs with 2 and stays empty") << "" << 2000 << "";
    QTest::newRow("no number runs with 2 and stays") << "-" << 2000 << "-";
  }

  void factorFieldRunsWhatItShows() {
    QFETCH(QString, Typed);
    QFETCH(int, ResultBytes);
    QFETCH(QString, Shown);
    // Opened without the dialog, so the window keeps the focus that the clamp depends on.
    Form->Commands().Sound = TSoundData{2, 8000, 16, Ramp(4000)};
    Form->SetStatusText(StatusText::Opened);
    Form->Commands().SoundOpened = true;
    TSpinEdit* Spin = Form->FastSpinEdit;
    QTest::mouseClick(Spin, Qt::LeftButton);
    QVERIFY(Spin->hasFocus());
    Spin->selectAll();
    QTest::keyClick(Spin, Qt::Key_Delete);
    QTest::keyClicks(Spin, Typed);
    QCOMPARE(Spin->text(), Typed);
    QTest::mouseClick(Form->FastButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Ускорение звучания выполнено"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t(ResultBytes));
    QCOMPARE(Spin->text(), Shown);
    QCOMPARE(Form->Beeps, 1);  // the command's own
  }

  void factorFieldRefusesTypedCharacters() {
    TSpinEdit* Spin = Form->SlowSpinEdit;
    Spin->setFocus();
    Spin->clear();
    const QString Point = Spin->locale().decimalPoint();
    // Taken: digits, signs, the decimal separator and control keys (Backspace erases the "9").
    QTest::keyClicks(Spin, "7+-" + Point + "9");
    QTest::keyClick(Spin, Qt::Key_Backspace);
    QCOMPARE(Spin->text(), "7+-" + Point);
    QCOMPARE(Form->Beeps, 0);
    // Refused with a beep, Enter too.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> Refused[] = {
        {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [Key, Modifiers] : Refused) QTest::keyClick(Spin, Key, Modifiers);
    QTest::keyClicks(Spin, Point == "," ? "x." : "x,");
    QCOMPARE(Spin->text(), "7+-" + Point);
    QCOMPARE(Form->Beeps, 6);
    QVERIFY(Form->SlowSpinEdit->hasFocus());
  }

  void factorFieldTakesPastedTextAsItIs() {
    TSpinEdit* Spin = Form->SlowSpinEdit;
    Spin->setFocus();
    Spin->selectAll();
    QApplication::clipboard()->setText("300");
    QTest::keyClick(Spin, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Spin->text(), QString("300"));
    QCOMPARE(Form->Factor(*FindOperation("slow-down")),
             300);  // not clamped while the field has the focus
    QCOMPARE(Form->Beeps, 0);
    Form->OpenButton->setFocus();
    QCOMPARE(Spin->text(), QString("5"));
    QCOMPARE(Form->Factor(*FindOperation("slow-down")), 5);
  }

  void factorFieldSteps() {
    TSpinEdit* Spin = Form->FastSpinEdit;
    Spin->setFocus();
    QStringList Seen;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(Spin, Qt::Key_Up);
      Seen << Spin->text();
    }
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(Spin, Qt::Key_Down);
      Seen << Spin->text();
    }
    QCOMPARE(Seen, QStringList({"3", "4", "5", "5", "4", "3", "2", "2"}));
    // The arrows step from what is typed, into the range, and take the focus to their field.
    Spin->setText("9");
    QTest::mouseClick(Form->SlowSpinEdit->UpButton(), Qt::LeftButton);
    QVERIFY(Form->SlowSpinEdit->hasFocus());
    QCOMPARE(Form->SlowSpinEdit->text(), QString("3"));
    QCOMPARE(Spin->text(), QString("5"));
    QTest::mouseClick(Spin->DownButton(), Qt::LeftButton);
    QCOMPARE(Spin->text(), QString("4"));
    QCOMPARE(Form->Factor(*FindOperation("speed-up")), 4);
    QCOMPARE(Form->Beeps, 0);
  }

  void wheelChangesOnlyTheFocusedField() {
    auto Wheel = [](QWidget* w, int Angle) {
      const QPointF At = w->rect().center();
      QWheelEvent Event(At, w->mapToGlobal(At), {}, {0, Angle}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &Event);
    };
    Wheel(Form->FastSpinEdit, 120);
    QCOMPARE(Form->FastSpinEdit->text(), QString("2"));
    Form->FastSpinEdit->setFocus();
    Wheel(Form->FastSpinEdit, 120);
    QCOMPARE(Form->FastSpinEdit->text(), QString("3"));
    Wheel(Form->SlowSpinEdit, 120);
    QCOMPARE(Form->SlowSpinEdit->text(), QString("2"));
  }

  // The file dialogs' listing speaks the window's language whatever the user's locale: the
  // type of a folder, the dates and the sizes.
  void fileDialogsListInTheWindowsLanguage_data() {
    QTest::addColumn<bool>("English");
    QTest::addColumn<QString>("FolderType");
    QTest::newRow("Russian") << false << "Папка";
    QTest::newRow("English") << true << "Folder";
  }

  void fileDialogsListInTheWindowsLanguage() {
    QFETCH(bool, English);
    QFETCH(QString, FolderType);
    const TLanguage Language = English ? TLanguage::English : TLanguage::Russian;
    const QLocale Expected = English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                     : QLocale(QLocale::Russian, QLocale::Russia);
    Form.reset();
    Translations.reset();  // the locale it set goes back first
    Translations = std::make_unique<TTranslations>(Language);
    Form = std::make_unique<TCountingForm>(Language);
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    const QDateTime When(QDate(2026, 12, 17), QTime(10, 0));
    std::filesystem::create_directory(*Dir / "sub");
    const timeval Times[2] = {{static_cast<time_t>(When.toSecsSinceEpoch()), 0},
                              {static_cast<time_t>(When.toSecsSinceEpoch()), 0}};
    QCOMPARE(utimes((*Dir / "sub").c_str(), Times), 0);
    QCOMPARE(utimes((*Dir / "a.wav").c_str(), Times), 0);
    QMap<QString, QStringList> Rows;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->setDirectory(QString::fromStdString(Dir->Path.string()));
      d->setViewMode(QFileDialog::Detail);
      auto* View = d->findChild<QTreeView*>("treeView");
      const QAbstractItemModel* Model = View->model();
      const auto Read = [&] {
        Rows.clear();
        for (int Row = 0; Row < Model->rowCount(View->rootIndex()); ++Row) {
          QStringList Cells;
          for (int Column = 0; Column < 4; ++Column) {
            Cells << Model->index(Row, Column, View->rootIndex()).data().toString();
          }
          Rows[Cells.front()] = Cells;
        }
        return Rows.contains("sub") && !Rows["sub"][2].isEmpty() && !Rows["sub"][3].isEmpty() &&
               Rows.contains("a.wav") && !Rows["a.wav"][1].isEmpty();
      };
      if (!QTest::qWaitFor(Read)) qWarning("the folder was not listed in full");
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QVERIFY2(Rows.contains("sub") && Rows.contains("a.wav"), qPrintable(Rows.keys().join(", ")));
    QCOMPARE(Rows["sub"][2], FolderType);
    QCOMPARE(Rows["sub"][3], Expected.toString(When, QLocale::ShortFormat));
    QCOMPARE(Rows["a.wav"][3], Expected.toString(When, QLocale::ShortFormat));
    QCOMPARE(Rows["a.wav"][1], Expected.formattedDataSize(4044));
    QCOMPARE(QLocale().language(), Expected.language());

    Form.reset();
    Translations.reset();
    Translations = std::make_unique<TTranslations>(TLanguage::Russian);
  }

  void qtTextsAreRussian() {
    QStringList Buttons;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons()) {
        Buttons << b->text().remove('&');
      }
      d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    Buttons.sort();
    QCOMPARE(Buttons, QStringList({"Открыть", "Отмена"}));
  }

  // However a file dialog closes, no popup of its stays behind to take the next click; the
  // name is typed key by key, so the completer has its say.
  void fileDialogsLeaveNoPopup_data() {
    QTest::addColumn<QString>("Way");
    for (const char* Way : {"Enter in the field", "Enter in the list", "keypad Enter in the list",
                            "Open button", "double click", "Escape"}) {
      QTest::newRow(Way) << QString(Way);
    }
  }

  void fileDialogsLeaveNoPopup() {
    QFETCH(QString, Way);
    bool Closed = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      CloseFileDialog(d, Way);
      Closed = !d->isVisible();
      if (!Closed) d->reject();
    });
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    QVERIFY(Closed);
    QTest::qWait(200);  // a late folder listing shows no list either
    QCOMPARE(VisiblePopups(), QStringList());
    QCOMPARE(Status(),
             QString(Way == "Escape" ? "Исходный файл не открыт" : "Исходный файл открыт"));
    QCOMPARE(QString::fromStdString(Form->Commands().FileName),
             Way == "Escape" ? QString() : Path("a.wav"));
  }

  void aMissingNameIsReturned() {
    TBoxSeen Box;
    CloseNextBox(Box);
    Open(Path("missing.wav"));
    QCOMPARE(Box.Text,
             "Cannot open file " + Path("missing.wav") + ".\nНет такого файла или каталога.");
    QCOMPARE(QString::fromStdString(Form->Commands().FileName), Path("missing.wav"));
  }

  void theLanguageFollowsTheUsersPreferences_data() {
    QTest::addColumn<QStringList>("UiLanguages");
    QTest::addColumn<bool>("English");
    QTest::newRow("English") << QStringList{"en-US", "en"} << true;
    QTest::newRow("Russian") << QStringList{"ru-RU", "ru"} << false;
    QTest::newRow("English before Russian") << QStringList{"de-DE", "en-GB", "ru"} << true;
    QTest::newRow("Russian before English") << QStringList{"ru_RU", "en_US"} << false;
    QTest::newRow("neither") << QStringList{"de-DE", "fr"} << false;
    QTest::newRow("C") << QStringList{"C"} << false;
    QTest::newRow("nothing") << QStringList{} << false;
  }

  void theLanguageFollowsTheUsersPreferences() {
    QFETCH(QStringList, UiLanguages);
    QFETCH(bool, English);
    QCOMPARE(WindowLanguage(UiLanguages) == TLanguage::English, English);
  }

  // The English window: its own texts, Qt's and the error box all English, and the commands
  // as in Russian.
  void theEnglishWindow() {
    Form.reset();
    Translations.reset();
    Translations = std::make_unique<TTranslations>(TLanguage::English);
    QVERIFY(Translations->Loaded());
    Form = std::make_unique<TCountingForm>(TLanguage::English);
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QCOMPARE(Form->OpenButton->text(), QString("Open sound file"));
    QCOMPARE(Form->SlowButton->text(), QString("Slow down by "));
    QCOMPARE(Form->StaticText6->text(), QString("times"));
    QCOMPARE(Status(), QString("No sound file open"));
    QVERIFY(Form->SaveButton->toolTip().contains("Ctrl+S"));
    captionsFitTheirControls();

    TBoxSeen Box;
    CloseNextBox(Box);
    QTest::mouseClick(Form->InsideOutButton, Qt::LeftButton);
    QCOMPARE(Box.Caption, QString("Error"));
    QCOMPARE(Box.Text, QString("No sound file open"));

    QStringList Buttons;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons()) {
        Buttons << b->text().remove('&');
      }
      TypeFileName(d, Path("missing.wav"));
    });
    CloseNextBox(Box);
    QTest::mouseClick(Form->OpenButton, Qt::LeftButton);
    Buttons.sort();
    QCOMPARE(Buttons, QStringList({"Cancel", "Open"}));
    QCOMPARE(Box.Text, "Cannot open file " + Path("missing.wav") + ".\nNo such file or directory.");
    QCOMPARE(Status(), QString("No sound file open"));

    Open(Path("a.wav"));
    QCOMPARE(Status(), QString("Sound file open"));
    QTest::mouseClick(Form->FastButton, Qt::LeftButton);
    QCOMPARE(Status(), QString("Sound sped up"));
    QCOMPARE(Form->Commands().Sound.Data.size(), size_t{2000});
    CloseNextBox(Box);
    QTest::mouseClick(Form->AboutButton, Qt::LeftButton);
    QCOMPARE(Box.Caption, QString("About"));
    QVERIFY(Box.Text.startsWith("Sonoflex v08.2003\n\n"));
    QVERIFY(Box.Text.contains("Version " SONOFLEX_VERSION " for Linux"));

    Form.reset();
    Translations.reset();
    Translations = std::make_unique<TTranslations>(TLanguage::Russian);
    QCOMPARE(QLocale().language(), QLocale::Russian);
  }

  void gaugeDraws() {
    TGauge Gauge;
    Gauge.setFont(DesignFont());
    Gauge.resize(241, 17);
    const int Inner = 239;
    for (int Percent : {0, 42, 50, 100, 150, -5}) {
      Gauge.SetProgress(Percent);
      const int Shown = std::clamp(Percent, 0, 100);
      QCOMPARE(Gauge.Progress(), Shown);
      const QImage Image = Gauge.grab().toImage();
      const int Filled = Shown * Inner / 100;
      // The one-pixel black border.
      for (int x = 0; x < 241; ++x) {
        QCOMPARE(QColor(Image.pixel(x, 0)), QColor(Qt::black));
        QCOMPARE(QColor(Image.pixel(x, 16)), QColor(Qt::black));
      }
      // Away from the centred text: black up to the fill width, white after it.
      for (int x = 1; x <= Inner; ++x) {
        if (x > 100 && x < 140) continue;
        QCOMPARE(QColor(Image.pixel(x, 8)), QColor(x <= Filled ? Qt::black : Qt::white));
      }
      // The text, inverted: light over the fill, dark elsewhere.
      bool LightOnFill = false, DarkOnWhite = false;
      for (int x = 100; x < 140; ++x) {
        for (int y = 2; y < 15; ++y) {
          const int Grey = qGray(Image.pixel(x, y));
          if (x <= Filled && Grey > 128) LightOnFill = true;
          if (x > Filled && Grey < 128) DarkOnWhite = true;
        }
      }
      const int TextWidth = Gauge.fontMetrics().horizontalAdvance(QString("%1%").arg(Shown));
      const int TextLeft = 1 + (Inner - TextWidth) / 2;
      QCOMPARE(LightOnFill, Filled > TextLeft + 1);
      QCOMPARE(DarkOnWhite, Filled < TextLeft + TextWidth - 1);
    }
  }

  void gaugeRepaintsOnlyOnChange() {
    TGauge Gauge;
    Gauge.resize(241, 17);
    Gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Gauge));
    int Paints = 0;
    struct TCounter : QObject {
      int& Paints;
      explicit TCounter(int& p) : Paints(p) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
      }
    } Counter(Paints);
    Gauge.installEventFilter(&Counter);
    Gauge.SetProgress(30);
    QCOMPARE(Paints, 1);  // at once, without waiting for the event loop
    Gauge.SetProgress(30);
    Gauge.SetProgress(130);
    Gauge.SetProgress(100);
    QCOMPARE(Paints, 2);
  }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
