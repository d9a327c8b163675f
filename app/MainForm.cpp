#include "app/MainForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "sound/TimeText.h"

namespace {

// Designed for a window whose frame adds 8 x 27 pixels to the client area of 307 x 154: 315 x 181
// outside. The designed controls keep the margin of 5 pixels on every side. Under them come a row
// of buttons, then the waveform, which takes the rest of the window and stretches with it. By
// default it is a little taller than the row of controls above it; at the smallest it still
// shows the sound's shape.
constexpr int Margin = 5, StripDefaultHeight = 80, StripSmallestHeight = 32;
// The strip the window opens with the first time where the screen has the room: wide and tall
// enough to see a sound's shape, and a stereo sound's two lanes apart.
constexpr int StripFirstWidth = 990, StripFirstHeight = 300;

// The user's settings, in the config folder: sonoflex/sonoflex.conf.
QSettings UserSettings() {
  return QSettings(QSettings::UserScope, "sonoflex", "sonoflex");
}

// A control of the designed size, which no layout changes: a label only widens, to fit its text.
template <class T>
T* Sized(T* Control, const char* Name, int Width, int Height) {
  Control->setObjectName(Name);
  if constexpr (std::is_base_of_v<TStaticText, T>)
    Control->SetDesignedSize({Width, Height});
  else
    Control->setFixedSize(Width, Height);
  return Control;
}

// One control of a row: the gap before it, and how far below the row's top it sits.
struct TInRow {
  QWidget* Control;
  int Gap = 0, Down = 0;
};

// Controls side by side from the left, top-aligned, each after its gap; what the row leaves of
// the width stays empty.
QHBoxLayout* Row(std::initializer_list<TInRow> Controls) {
  auto* Layout = new QHBoxLayout;
  Layout->setSpacing(0);
  for (const TInRow& In : Controls) {
    if (In.Gap) Layout->addSpacing(In.Gap);
    if (In.Down) {
      auto* Lowered = new QVBoxLayout;
      Lowered->setContentsMargins(0, In.Down, 0, 0);
      Lowered->addWidget(In.Control, 0, Qt::AlignLeft | Qt::AlignTop);
      Layout->addLayout(Lowered);
    } else {
      Layout->addWidget(In.Control, 0, Qt::AlignLeft | Qt::AlignTop);
    }
  }
  Layout->addStretch();
  return Layout;
}

// A completer's list is a window of its own: hiding the dialog leaves it on screen, and the
// name completer shows it again whenever a folder listing arrives late. Detached from its
// field, it stays hidden until the field has the focus again (the field then takes it back).
void CloseCompletions(QFileDialog* Dialog) {
  for (QCompleter* Completer : Dialog->findChildren<QCompleter*>()) {
    Completer->setWidget(nullptr);
    if (Completer->popup()) Completer->popup()->hide();
  }
}

// A save name of nothing but spaces after its folder would make a file named " .wav": it is
// refused as an empty name is.
bool BlankSaveName(const QFileDialog* Dialog, const QString& Typed) {
  return Dialog->acceptMode() == QFileDialog::AcceptSave &&
         IsBlankName(QFile::encodeName(Typed).toStdString());
}

// Qt's dialog greys its accept button by checks of its own on the typed name, made against a
// folder listing that may still be loading, and then a typed full path of an existing file was
// seen refused until retyped. Every name is taken here (a missing one is for the open to
// refuse, a folder's is entered), so the button is enabled whenever the name field holds one,
// and greyed for a blank save name, whatever Qt's checks say.
class TAcceptFollowsName : public QObject {
 public:
  TAcceptFollowsName(QFileDialog* Dialog, QPushButton* Button, QLineEdit* Name)
      : QObject(Button), Dialog(Dialog), Button(Button), Name(Name) {
    Button->installEventFilter(this);
    connect(Name, &QLineEdit::textChanged, this, [this] { Enable(); });
    // A greyed button says nothing: the line under the name says why it is greyed.
    if (auto* Grid = qobject_cast<QGridLayout*>(Dialog->layout())) {
      Why = new QLabel(
          QCoreApplication::translate("TMainForm", "Имя файла не может состоять из одних пробелов"),
          Dialog);
      Why->setObjectName("BlankNameNote");
      Why->setWordWrap(true);
      Why->hide();
      Grid->addWidget(Why, Grid->rowCount(), 0, 1, Grid->columnCount());
    }
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::EnabledChange) Enable();
    return false;
  }

 private:
  void Enable() {
    const bool Blank = BlankSaveName(Dialog, Name->text());
    if (Blank) {
      if (Button->isEnabled()) Button->setEnabled(false);
    } else if (!Button->isEnabled() && !Name->text().trimmed().isEmpty()) {
      Button->setEnabled(true);
    }
    if (Why && Why->isHidden() == Blank) {
      Why->setVisible(Blank);
      Button->setToolTip(Blank ? Why->text() : QString());
      Name->setAccessibleDescription(Blank ? Why->text() : QString());
    }
  }

  QFileDialog* Dialog;
  QPushButton* Button;
  QLineEdit* Name;
  QLabel* Why = nullptr;
};

// Enter in the name field takes the name the user typed there, whether or not the completion
// list is up. Qt's dialog gives the field's Enter to the list while the list shows; its accept
// prefers the file view's selection, which its folder listing sets and resets while it loads,
// over the typed name; and while the field is without the focus it replaces a typed path with
// the bare name of the file the view selected, which then reads as a file in the folder shown.
// A typed path was so refused, or taken for another file. The typed text is put back and the
// selection dropped first, so the dialog reads the name as typed. Watches the field, and the
// list, which has the keyboard while it is up.
class TEnterTakesName : public QObject {
 public:
  TEnterTakesName(QFileDialog* Dialog, QLineEdit* Name)
      : QObject(Name), Dialog(Dialog), Name(Name) {
    Name->installEventFilter(this);
    // After the completer's own filter on its list, so this one sees the key first.
    if (QCompleter* Completer = Name->completer()) Completer->popup()->installEventFilter(this);
    connect(Name, &QLineEdit::textEdited, this, [this](const QString& Text) { Typed = Text; });
    connect(Dialog, &QDialog::finished, this, [this] { Typed.clear(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
    if (!Enter || (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        !Dialog->isVisible()) {
      return false;
    }
    if (BlankSaveName(Dialog, Name->text())) return true;  // taken, and nothing done
    if (Name->text().trimmed().isEmpty()) return false;
    if (QCompleter* Completer = Name->completer(); Completer && Completer->popup()) {
      Completer->popup()->hide();
    }
    if (Typed.contains('/') && Name->text() == QFileInfo(Typed).fileName()) {
      // Quietly: the dialog would select the file again, and again put its bare name.
      const QSignalBlocker Quiet(Name);
      Name->setText(Typed);
    }
    // The list and the detail view share one selection.
    for (const char* View : {"listView", "treeView"}) {
      if (auto* v = Dialog->findChild<QAbstractItemView*>(View); v && v->selectionModel()) {
        v->selectionModel()->clearSelection();
      }
    }
    static_cast<QDialog*>(Dialog)->accept();  // a folder's name enters it; the save dialog asks
    return true;
  }

 private:
  QFileDialog* Dialog;
  QLineEdit* Name;
  QString Typed;  // the field's text as the user last edited it
};

// Qt's folder listing writes sizes and dates in the system's locale, whatever the window
// speaks: here they are written in the window's own.
class TListingInWindowLocale : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& Index, int Role) const override {
    const auto* Files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (Role != Qt::DisplayRole || !Files || !Index.isValid()) {
      return QIdentityProxyModel::data(Index, Role);
    }
    const QModelIndex Source = mapToSource(Index);
    switch (Index.column()) {
      case SizeColumn:
        if (Files->isDir(Source)) break;
        return QLocale().formattedDataSize(Files->size(Source));
      case DateColumn:
        return QLocale().toString(Files->lastModified(Source), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(Index, Role);
  }

 private:
  static constexpr int SizeColumn = 1, DateColumn = 3;  // QFileSystemModel's
};

// Qt's texts for the listing's type column and the places it names, which Qt's own Russian
// translation lacks; they are translated with the window's texts.
[[maybe_unused]] constexpr const char* FileTypeTexts[][2] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "File", ""),
};

// The folder listing in columns: the size, type and date in full, the name taking the rest.
void ShowColumnsInFull(QFileDialog* Dialog) {
  auto* View = Dialog->findChild<QTreeView*>("treeView");
  if (!View || !View->header()) return;
  QHeaderView* Header = View->header();
  Header->setStretchLastSection(false);
  for (int i = 0; i < Header->count(); ++i) {
    Header->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
}

QFileDialog* NewFileDialog(QWidget* Parent, QFileDialog::AcceptMode Mode) {
  auto* Dialog = new QFileDialog(Parent);
  // Qt's own dialog everywhere, so it behaves the same on every desktop.
  Dialog->setOption(QFileDialog::DontUseNativeDialog);
  Dialog->setAcceptMode(Mode);
  // The open dialog takes a typed name of a missing file too; opening it then says why not.
  Dialog->setFileMode(QFileDialog::AnyFile);
  Dialog->setSizeGripEnabled(true);
  Dialog->setProxyModel(new TListingInWindowLocale(Dialog));
  auto* Buttons = Dialog->findChild<QDialogButtonBox*>("buttonBox");
  auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
  if (Buttons && Name) {
    const auto Accept =
        Mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save;
    if (QPushButton* Button = Buttons->button(Accept)) new TAcceptFollowsName(Dialog, Button, Name);
  }
  if (Name) new TEnterTakesName(Dialog, Name);
  ShowColumnsInFull(Dialog);
  // However it closes: Enter, a button, a double click, Escape, the window's close box.
  QObject::connect(Dialog, &QDialog::finished, Dialog, [Dialog] { CloseCompletions(Dialog); });
  return Dialog;
}

// Wide enough for names of some 30 characters beside the size, type and date; as tall as Qt
// would make it.
QSize FileDialogSize(const QFileDialog* Dialog) {
  const QFontMetrics Metrics(Dialog->font());
  const QString Date =
      QLocale().toString(QDateTime(QDate(2026, 12, 30), QTime(23, 59)), QLocale::ShortFormat);
  const int Columns = Metrics.horizontalAdvance(QString(30, 'n')) +
                      Metrics.horizontalAdvance(QLocale().formattedDataSize(1023 << 20)) +
                      Metrics.horizontalAdvance(QString(16, 'n')) +  // a file type's name
                      Metrics.horizontalAdvance(Date) + 4 * Metrics.height() * 2;
  const int Places = Metrics.horizontalAdvance(QString(12, 'n')) + Metrics.height() * 3;
  const QSize Hint = Dialog->sizeHint();
  return {std::max(Hint.width(), Places + Columns + Metrics.height() * 4), Hint.height()};
}

// Sizes and places a dialog within the screen Over is on, centred over Over as far as the
// screen allows: at twice the scale a file dialog is taller than a small screen's desktop.
void FitOnScreen(QWidget* Dialog, const QWidget* Over, QSize Wanted) {
  const QScreen* Screen = Over->screen();
  if (!Screen) return;
  const QRect Room = Screen->availableGeometry();
  // The frame the window manager adds; a guess until the dialog has been shown once.
  const QSize Frame = Dialog->frameGeometry().size() - Dialog->geometry().size();
  const QSize Extra = Frame.isEmpty() ? QSize(8, 30) : Frame;
  Dialog->setMinimumSize(0, 0);
  if (QLayout* Layout = Dialog->layout()) Layout->setSizeConstraint(QLayout::SetNoConstraint);
  Wanted = Dialog->isVisible() || Dialog->testAttribute(Qt::WA_Resized) ? Dialog->size() : Wanted;
  const QSize Size = Wanted.boundedTo(Room.size() - Extra);
  const int Side = Extra.width() / 2, Top = Extra.height() - Side;  // the frame's parts
  QRect Placed(QPoint(), Size);
  Placed.moveCenter(Over->frameGeometry().center());
  Placed.moveLeft(std::clamp(Placed.left(), Room.left() + Side,
                             std::max(Room.left() + Side, Room.right() + 1 - Side - Size.width())));
  Placed.moveTop(std::clamp(Placed.top(), Room.top() + Top,
                            std::max(Room.top() + Top, Room.bottom() + 1 - Side - Size.height())));
  Dialog->setGeometry(Placed);
}

}  // namespace

QFont DesignFont() {
  QFont Font;
  for (const char* Family : {"MS Sans Serif", "Liberation Sans", "Arimo", "Arial"}) {
    if (QFontDatabase::hasFamily(Family)) {
      Font.setFamily(Family);
      break;
    }
  }
  Font.setPixelSize(11);  // 8 points at 96 pixels per inch, as designed
  Font.setStyleHint(QFont::SansSerif);
  return Font;
}

TLanguage WindowLanguage(const QStringList& UiLanguages) {
  for (const QString& Language : UiLanguages) {
    // "en", "en-GB", "en_US": the language is what comes before the first separator.
    const QString Code = Language.section(QRegularExpression("[-_]"), 0, 0).toLower();
    if (Code == "en") return TLanguage::English;
    if (Code == "ru") return TLanguage::Russian;
  }
  return TLanguage::Russian;  // the designed texts
}

TTranslations::TTranslations(TLanguage Language) : LocaleBefore(QLocale()) {
  const auto Install = [this](const QString& Name, const QString& Folder) {
    auto Translator = std::make_unique<QTranslator>();
    if (!Translator->load(Name, Folder) || !QCoreApplication::installTranslator(Translator.get()))
      return false;
    Installed.push_back(std::move(Translator));
    return true;
  };
  switch (Language) {
    case TLanguage::English:
      Complete = Install("sonoflex_en", ":/translations");
      break;
    case TLanguage::Russian:
      // Qt's own texts (file dialogs, the boxes' buttons) too.
      Complete = Install("sonoflex_ru", ":/translations") &&
                 Install("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
      break;
  }
  // The dialogs' dates, sizes and numbers in the window's language, whatever the user's own
  // locale says.
  QLocale::setDefault(WindowLocale(Language, QLocale::system().uiLanguages()));
}

QLocale WindowLocale(TLanguage Language, const QStringList& UiLanguages) {
  const QLocale::Language Wanted =
      Language == TLanguage::English ? QLocale::English : QLocale::Russian;
  // The user's own country when they name one with the language (en-GB, ru-UA).
  for (const QString& Name : UiLanguages) {
    const QLocale Locale(Name);
    if (Locale.language() == Wanted) return Locale;
  }
  return Wanted == QLocale::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                    : QLocale(QLocale::Russian, QLocale::Russia);
}

TTranslations::~TTranslations() {
  for (const auto& Translator : Installed) QCoreApplication::removeTranslator(Translator.get());
  QLocale::setDefault(LocaleBefore);
}

QIcon AppIcon() {
  QIcon Icon;
  QDirIterator Renderings(":/icons", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
  while (Renderings.hasNext()) Icon.addFile(Renderings.next());
  return Icon;
}

TMainForm::TMainForm(TLanguage Language, QWidget* Parent)
    : QWidget(Parent), Lang(Language), Player(std::make_unique<TSoundPlayer>()) {
  setWindowTitle("Sonoflex");
  setWindowIcon(AppIcon());
  setFont(DesignFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  CreateControls();
  LayOutControls();
  move(193, 120);
  // The layout holds the smallest size: smaller, and the controls would be cut off.
  resize(minimumSizeHint() + QSize(0, StripDefaultHeight - StripSmallestHeight));
  DescribeControls();
  CreateActions();
  ConnectControls();
  EnableControls(true);
  OpenButton->setFocus();
}

namespace {
// The text of an operation's button, as its row gives it, in the window's language.
QString ButtonText(std::string_view Word) {
  const char* Text = FindOperation(Word)->ButtonText;
  return QCoreApplication::translate("TMainForm", Text);
}
}  // namespace

void TMainForm::CreateControls() {
  // In creation order, which is also the tab order; each of the designed size.
  Gauge = Sized(new TGauge(this), "Gauge", 241, 17);
  OpenButton = Sized(new TButton(tr("Открыть исходный файл"), this), "OpenButton", 136, 20);
  StatusStaticText =
      Sized(new TStatusText(QString::fromStdString(Translated(StatusText::NotOpened)), this),
            "StatusStaticText", 161, 17);
  FastButton = Sized(new TButton(ButtonText("speed-up"), this), "FastButton", 124, 22);
  SaveButton = Sized(new TButton(tr("Сохранить результат"), this), "SaveButton", 118, 20);
  SlowButton = Sized(new TButton(ButtonText("slow-down"), this), "SlowButton", 124, 22);
  FastSpinEdit = Sized(new TSpinEdit(this), "FastSpinEdit", 37, 22);
  SlowSpinEdit = Sized(new TSpinEdit(this), "SlowSpinEdit", 37, 22);
  StaticText1 = Sized(new TStaticText(tr("Прогресс:"), this), "StaticText1", 56, 17);
  StaticText2 = Sized(new TStaticText(tr("Состояние:"), this), "StaticText2", 61, 17);
  StaticText5 = Sized(new TStaticText(tr("раз"), this), "StaticText5", 22, 17);
  StaticText6 = Sized(new TStaticText(tr("раз"), this), "StaticText6", 22, 17);
  InsideOutButton = Sized(new TButton(ButtonText("reverse"), this), "InsideOutButton", 124, 22);
  AboutButton = Sized(new TButton("About", this), "AboutButton", 39, 20);
  // Every operation has its button, named by its row: the designed ones above, the others here.
  for (const TOperationInfo* Operation : Operations()) {
    if (findChild<TButton*>(Operation->Button)) continue;
    auto* Button = new TButton(ButtonText(Operation->Word), this);
    Button->setObjectName(Operation->Button);
    Button->setFixedSize(Button->sizeHint().width(), 22);
    OperationControls.push_back(Button);
    if (Operation->TakesFactor()) {
      const TFactorRule& Rule = Operation->Factor;
      auto* Field =
          Sized(new QDoubleSpinBox(this), Operation->FactorField, Rule.Decimals > 0 ? 72 : 56, 22);
      Field->setDecimals(static_cast<int>(Rule.Decimals));
      Field->setRange(Rule.Min, Rule.Max);
      // A start that changes nothing where nothing may: 1 for a factor, 0 for a shift.
      Field->setValue(std::clamp(Rule.Min < 0 ? 0.0 : 1.0, Rule.Min, Rule.Max));
      Field->setSingleStep(Rule.Decimals > 0 && Rule.Min >= 0 ? 0.05 : 1);
      Field->setAccessibleName(ButtonText(Operation->Word));
      OperationControls.push_back(Field);
    }
    for (const TOperationOption& Option : Operation->Options) {
      auto* Box = new QCheckBox(tr(Option.CheckBoxText), this);
      Box->setObjectName(Option.CheckBox);
      Box->setAccessibleName(tr(Option.CheckBoxText));
      OperationControls.push_back(Box);
    }
  }
  PlayButton = Sized(new TButton(tr("Прослушать"), this), "PlayButton", 96, 22);
  UndoButton = Sized(new TButton(tr("Отменить"), this), "UndoButton", 96, 22);
  RedoButton = Sized(new TButton(tr("Вернуть"), this), "RedoButton", 97, 22);
  RepeatButton = Sized(new TButton(tr("Повторять"), this), "RepeatButton", 96, 22);
  RepeatButton->setCheckable(true);
  StopButton = new TButton(tr("Остановить команду"), this);
  StopButton->setObjectName("StopButton");
  StopButton->setFixedSize(StopButton->sizeHint().width(), 22);
  // Never the focus: a command greys the focused button, and the keys meant for it (a second
  // Space on "Замедлить звучание в ") must not land on the stop; Escape is the stop's key.
  StopButton->setFocusPolicy(Qt::NoFocus);
  RecentButton = new TButton(tr("Недавние файлы"), this);
  RecentButton->setObjectName("RecentButton");
  RecentMenu = new QMenu(RecentButton);
  RecentMenu->setObjectName("RecentMenu");
  RecentButton->setMenu(RecentMenu);
  RecentButton->setFixedSize(RecentButton->sizeHint().width(), 22);
  Waveform = new TWaveform(this);
  Waveform->setObjectName("Waveform");
  Waveform->setMinimumHeight(StripSmallestHeight);
  TimeRuler = new TTimeRuler(Waveform, this);
  WaveformScrollBar = new QScrollBar(Qt::Horizontal, this);
  WaveformScrollBar->setObjectName("WaveformScrollBar");
  // The keys that move along the sound are the strip's.
  WaveformScrollBar->setFocusPolicy(Qt::NoFocus);
  SoundInfoText = new QLabel(this);
  SoundInfoText->setObjectName("SoundInfoText");
  SoundInfoText->setTextFormat(Qt::PlainText);
  // A long line is cut at the window's edge rather than widening it. Two lines, the sound's
  // length and format over the position and the selection, always as tall: the strip does not
  // jump when playback starts or a passage is selected.
  SoundInfoText->setMinimumWidth(1);
  SoundInfoText->setFixedHeight(2 * SoundInfoText->fontMetrics().lineSpacing());
  SoundInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  OpenDialog = NewFileDialog(this, QFileDialog::AcceptOpen);
  OpenDialog->setObjectName("OpenDialog");
  SaveDialog = NewFileDialog(this, QFileDialog::AcceptSave);
  SaveDialog->setObjectName("SaveDialog");
  // Every type the program writes, from the one table: the open dialog shows them all, the
  // save dialog one type a filter, whose extension a name typed without one gets.
  QStringList Every;
  for (const TFileTypeInfo& Info : FileTypes()) {
    QStringList Patterns;
    for (const char* Extension : Info.Extensions) Patterns << "*" + QString::fromUtf8(Extension);
    Every << Patterns;
    SaveFilters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(Info.Label), Patterns.join(' '));
  }
  OpenDialog->setNameFilter(tr("Звуковые файлы (%1)").arg(Every.join(' ')));
  SaveDialog->setNameFilters(SaveFilters);
  SaveDialog->setDefaultSuffix("wav");
  connect(SaveDialog, &QFileDialog::filterSelected, this, [this] {
    if (const auto Type = ChosenFileType()) {
      SaveDialog->setDefaultSuffix(QString::fromUtf8(FileTypeInfo(*Type).Extensions[0] + 1));
    }
  });
}

std::optional<TFileType> TMainForm::ChosenFileType() const {
  const qsizetype At = SaveFilters.indexOf(SaveDialog->selectedNameFilter());
  if (At < 0 || At >= static_cast<qsizetype>(FileTypes().size())) return std::nullopt;
  return FileTypes()[static_cast<size_t>(At)].Type;
}

void TMainForm::LayOutControls() {
  // Rows from the top, each with its designed top; a left in brackets is the designed one.
  auto* Window = new QVBoxLayout(this);
  Window->setContentsMargins(Margin, Margin, Margin, Margin);
  Window->setSpacing(0);
  // Top 5: Open (5), About (143), Save (184).
  Window->addLayout(Row({{OpenButton}, {AboutButton, 2}, {SaveButton, 2}}));
  Window->addSpacing(7);
  // Top 32: the gauge (61), its caption (5) a pixel lower; top 54: the status line (65) and its
  // caption (5). A caption may run on under its value's left end, as "Состояние:" does: each
  // spans the grid's width, left-aligned, so its width moves no value.
  auto* Readouts = new QGridLayout;
  Readouts->setHorizontalSpacing(0);
  Readouts->setVerticalSpacing(4);
  Readouts->setColumnMinimumWidth(0, 56);
  Readouts->setColumnMinimumWidth(1, 4);
  Readouts->setColumnStretch(2, 1);
  Readouts->addLayout(Row({{StaticText1, 0, 1}}), 0, 0, 1, 3);
  Readouts->addWidget(Gauge, 0, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
  Readouts->addWidget(StaticText2, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
  Readouts->addWidget(StatusStaticText, 1, 2, Qt::AlignLeft | Qt::AlignTop);
  Window->addLayout(Readouts);
  Window->addSpacing(1);
  // Top 72: slow down (5), its factor (131) and "раз" (172) 3 pixels lower; top 96: the same for
  // speed up, "раз" 2 pixels lower; top 120: reverse (5).
  Window->addLayout(Row({{SlowButton}, {SlowSpinEdit, 2}, {StaticText6, 4, 3}}));
  Window->addSpacing(2);
  Window->addLayout(Row({{FastButton}, {FastSpinEdit, 2}, {StaticText5, 4, 2}}));
  Window->addSpacing(2);
  Window->addLayout(Row({{InsideOutButton}}));
  // A row for each operation beyond them, its button first, so the window keeps its width.
  QHBoxLayout* More = nullptr;
  for (QWidget* Control : OperationControls) {
    if (qobject_cast<TButton*>(Control) || !More) {
      if (More) More->addStretch(1);
      More = new QHBoxLayout;
      More->setSpacing(4);
      Window->addSpacing(8);
      Window->addLayout(More);
    }
    More->addWidget(Control);
  }
  if (More) More->addStretch(1);
  // Beyond the design: top 150, play (5), undo (105), redo (205); top 178, the waveform in the
  // rest of the window.
  Window->addSpacing(8);
  Window->addLayout(Row({{PlayButton}, {UndoButton, 4}, {RedoButton, 4}}));
  // Top 176: repeat (5), under play; then the ruler, the strip in the rest of the window, its
  // scroll bar and the line of the sound's times and format.
  Window->addSpacing(4);
  // Beside it, under undo: the stop of a running command, then the recent files.
  Window->addLayout(Row({{RepeatButton}, {StopButton, 4}, {RecentButton, 4}}));
  Window->addSpacing(4);
  Window->addWidget(TimeRuler);
  Window->addWidget(Waveform, 1);
  Window->addWidget(WaveformScrollBar);
  Window->addSpacing(2);
  Window->addWidget(SoundInfoText);
  // Children have their places from now on, shown or not.
  Window->activate();
}

void TMainForm::DescribeControls() {
  InstallAccessibleControls();
  Gauge->setAccessibleName(tr("Прогресс"));
  StatusStaticText->setAccessibleDescription(tr("Состояние"));
  SlowSpinEdit->setAccessibleName(tr("Во сколько раз замедлить звучание"));
  FastSpinEdit->setAccessibleName(tr("Во сколько раз ускорить звучание"));
  // The keys people expect, shown where they look for them.
  OpenButton->setToolTip(tr("Открыть исходный файл (Ctrl+O)"));
  SaveButton->setToolTip(tr("Сохранить результат (Ctrl+S)"));
  UndoButton->setToolTip(tr("Отменить (Ctrl+Z)"));
  RedoButton->setToolTip(tr("Вернуть (Ctrl+Shift+Z, Ctrl+Y)"));
  RepeatButton->setToolTip(tr("Повторять прослушиваемое (L)"));
  StopButton->setToolTip(tr("Остановить выполняемую команду, ничего не меняя (Escape)"));
  RecentButton->setToolTip(tr("Открыть один из последних открытых или сохранённых файлов"));
  RecentMenu->setAccessibleName(tr("Недавние файлы"));
  Waveform->setToolTip(
      tr("Щелчок: прослушать отсюда; перетаскивание или Shift+щелчок: выделить.\n"
         "Пробел или Ctrl+Пробел: прослушать или остановить; Home, End, стрелки: курсор; "
         "Shift: выделение; Ctrl+A: выделить всё; Escape: снять выделение.\n"
         "Колесо: прокрутка; Ctrl+колесо, Ctrl+плюс, Ctrl+минус: масштаб; Ctrl+0: весь звук"));
  WaveformScrollBar->setAccessibleName(tr("Прокрутка звуковой волны"));
  SoundInfoText->setAccessibleName(tr("Длительность и формат"));
}

void TMainForm::CreateActions() {
  // The desktop's keys for each action, and those the window has always had where the desktop
  // names others (Qt's generic Linux keys have no Ctrl+Y for redo, for one).
  const auto Action = [this](QKeySequence::StandardKey Standard,
                             std::initializer_list<const char*> Always) {
    auto* New = new QAction(this);
    QList<QKeySequence> Keys = QKeySequence::keyBindings(Standard);
    for (const char* Key : Always) {
      if (!Keys.contains(QKeySequence(Key))) Keys << QKeySequence(Key);
    }
    New->setShortcuts(Keys);
    addAction(New);
    return New;
  };
  const auto Press = [&](QKeySequence::StandardKey Standard,
                         std::initializer_list<const char*> Always, TButton* Button) {
    // A greyed button takes no press, so a shortcut during a command is dropped like a click.
    connect(Action(Standard, Always), &QAction::triggered, Button, &QAbstractButton::click);
  };
  Press(QKeySequence::Open, {"Ctrl+O"}, OpenButton);
  Press(QKeySequence::Save, {"Ctrl+S"}, SaveButton);
  Press(QKeySequence::Undo, {"Ctrl+Z"}, UndoButton);
  Press(QKeySequence::Redo, {"Ctrl+Shift+Z", "Ctrl+Y"}, RedoButton);
  connect(Action(QKeySequence::Quit, {"Ctrl+Q", "Ctrl+W"}), &QAction::triggered, this,
          &QWidget::close);
  // Playback and the strip's view from anywhere in the window; a focused button still takes
  // its Space itself.
  const auto Keys = [&](QKeySequence::StandardKey Standard,
                        std::initializer_list<const char*> Always, auto&& Handler) {
    QAction* New = Action(Standard, Always);
    connect(New, &QAction::triggered, this, [this, Handler] {
      if (!Main.Running()) Handler();
    });
  };
  Keys(QKeySequence::UnknownKey, {"Ctrl+Space", "Media Play"}, [this] {
    if (PlayButton->isEnabled()) PlayOrStop();
  });
  Keys(QKeySequence::ZoomIn, {"Ctrl++", "Ctrl+="}, [this] { Waveform->ZoomAroundCursor(2); });
  Keys(QKeySequence::ZoomOut, {"Ctrl+-"}, [this] { Waveform->ZoomAroundCursor(0.5); });
  Keys(QKeySequence::UnknownKey, {"Ctrl+0"}, [this] { Waveform->Fit(); });
  Press(QKeySequence::UnknownKey, {"L"}, RepeatButton);
  // Escape stops a running command; idle, it is the strip's (the selection goes).
  StopAction = Action(QKeySequence::Cancel, {"Escape"});
  StopAction->setEnabled(false);
  connect(StopAction, &QAction::triggered, this, [this] { Main.StopCommand(); });
}

void TMainForm::ConnectControls() {
  connect(OpenButton, &QPushButton::clicked, this, [this] { Main.OpenButtonClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { Main.SaveButtonClick(); });
  // Each operation's button runs its row's command (the designed handlers are those).
  for (const TOperationInfo* Operation : Operations()) {
    connect(findChild<TButton*>(Operation->Button), &QPushButton::clicked, this,
            [this, Operation] { Main.OperationClick(*Operation); });
  }
  connect(AboutButton, &QPushButton::clicked, this, [this] { Main.AboutButtonClick(); });
  connect(PlayButton, &QPushButton::clicked, this, [this] { PlayOrStop(); });
  connect(RepeatButton, &QPushButton::toggled, this, [this](bool On) { Player->SetLoop(On); });
  // Like the button, the strip starts nothing while a command runs.
  connect(Waveform, &TWaveform::FrameClicked, this, [this](uint64_t Frame) {
    if (!Main.Running()) PlayFrom(Frame);
  });
  connect(Waveform, &TWaveform::PlayKey, this, [this] {
    if (!Main.Running() && PlayButton->isEnabled()) PlayOrStop();
  });
  connect(Waveform, &TWaveform::SelectionChanged, this, [this](std::optional<TPassage> Passage) {
    // The commands read it when they run; none runs while the strip takes input.
    if (!Main.Running()) Main.Selection = Passage;
    ShowSoundInfo();
  });
  connect(Waveform, &TWaveform::CursorMoved, this, [this] { ShowSoundInfo(); });
  connect(Waveform, &TWaveform::ViewChanged, this, [this] { ShowView(); });
  connect(WaveformScrollBar, &QScrollBar::valueChanged, this,
          [this](int Value) { Waveform->SetViewFirst(static_cast<uint64_t>(Value) * ScrollUnit); });
  connect(Player.get(), &TSoundPlayer::Position, this, [this](uint64_t Frame) {
    Waveform->SetCursorFrame(Frame, Player->Playing());
    ShowSoundInfo();
  });
  connect(Player.get(), &TSoundPlayer::Stopped, this, [this](bool Ended) {
    // Played to its end, playback leaves the cursor where it started, ready to play again;
    // stopped otherwise, where it was heard last.
    if (Ended) Waveform->SetCursorFrame(PausedAt);
    ShowPlayback(!Main.Running());
    ShowSoundInfo();
  });
  connect(Player.get(), &TSoundPlayer::OutputsChanged, this,
          [this] { ShowPlayback(!Main.Running()); });
  connect(UndoButton, &QPushButton::clicked, this, [this] { Main.UndoButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { Main.StopCommand(); });
  connect(RecentMenu, &QMenu::aboutToShow, this, [this] { ShowRecentMenu(); });
  connect(RedoButton, &QPushButton::clicked, this, [this] { Main.RedoButtonClick(); });
  for (TSpinEdit* Spin : {FastSpinEdit, SlowSpinEdit}) {
    connect(Spin, &TSpinEdit::Refused, this, [this] { Beep(); });
  }
}

TMainForm::~TMainForm() {
  Player->Stop();
  // The children go after the sound does: nothing may read it by then.
  Waveform->SetSound(nullptr);
}

void TMainForm::OpenLater(const QString& Path) {
  // From the event loop, so the window is up first and a failed open's box shows over it.
  QTimer::singleShot(0, this,
                     [this, Path] { Main.OpenFile(QFile::encodeName(Path).toStdString()); });
}

TLanguage TMainForm::Language() const {
  return Lang;
}

std::string TMainForm::Translated(const char* Text) const {
  return QCoreApplication::translate("TMain", Text).toStdString();
}

std::string TMainForm::StatusText() const {
  return StatusStaticText->text().toStdString();
}

void TMainForm::SetStatusText(const std::string& Text) {
  StatusStaticText->SetCaption(QString::fromStdString(Text));
}

void TMainForm::SetProgress(int Percent) {
  Gauge->SetProgress(Percent);
}

void TMainForm::ProcessMessages() {
  // Every event runs now, clicks and keys too: they fall on the greyed controls, which drop
  // them, as their look promises. Held back, each would run once the command ended.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TFactor TMainForm::Factor(const TOperationInfo& Operation) const {
  if (!Operation.FactorField) return 0;
  const QString Name = QString::fromUtf8(Operation.FactorField);
  if (const auto* Designed = findChild<const TSpinEdit*>(Name)) return Designed->Value();
  const auto* Field = findChild<const QDoubleSpinBox*>(Name);
  TFactor K = Field ? Field->value() : 0;
  for (unsigned Bit = 0; Bit < Operation.Options.size(); ++Bit) {
    const auto* Box =
        findChild<const QCheckBox*>(QString::fromUtf8(Operation.Options[Bit].CheckBox));
    if (Box && Box->isChecked()) K.Options |= 1u << Bit;
  }
  return K;
}

void TMainForm::RunModal(QDialog& Dialog) {
  const QPointer<QWidget> Focus = focusWidget();
  Dialog.exec();
  // The window manager may leave the activation with a window that has just gone (openbox did,
  // after the replace question was answered with the mouse), and then keys reach no window at
  // all. The window asks for it back, and its keys go where they went before.
  raise();
  activateWindow();
  if (Focus && Focus->isEnabled()) Focus->setFocus(Qt::ActiveWindowFocusReason);
}

std::optional<std::string> TMainForm::Choose(QFileDialog* Dialog, QString& Last) {
  if (!Last.isEmpty()) Dialog->selectFile(Last);
  FitOnScreen(Dialog, this, FileDialogSize(Dialog));
  RunModal(*Dialog);
  if (Dialog->result() != QDialog::Accepted || Dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  Last = Dialog->selectedFiles().constFirst();
  return Last.toStdString();
}

std::optional<std::string> TMainForm::ChooseFileToRead() {
  return Choose(OpenDialog, LastOpened);
}

std::optional<std::string> TMainForm::ChooseFileToWrite() {
  // Before any save, beside the sound's file, where a person keeps its result.
  if (LastSaved.isEmpty() && !Main.FileName.empty()) {
    SaveDialog->setDirectory(QFileInfo(QFile::decodeName(Main.FileName.c_str())).absolutePath());
  }
  return Choose(SaveDialog, LastSaved);
}

void TMainForm::MessageBox(const std::string& Text, const std::string& Caption, TBoxIcon Icon) {
  QMessageBox Box(Icon == TBoxIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(Caption), QString::fromStdString(Text).replace('\r', '\n'),
                  QMessageBox::Ok, this);
  Box.setTextFormat(Qt::PlainText);
  RunModal(Box);
}

void TMainForm::Beep() {
  QApplication::beep();
}

void TMainForm::SetCommandsEnabled(bool Enabled) {
  if (!Enabled) {
    FocusBeforeCommand = QApplication::focusWidget();
  } else if (Main.SoundOpened) {
    // Opened or saved: the title and the recent files name the sound's file.
    TitleFile = QFile::decodeName(Main.SoundFile.c_str());
    AddRecent(TitleFile);
  }
  StopButton->setEnabled(!Enabled);
  StopAction->setEnabled(!Enabled);
  if (Enabled) ShowTitle();
  if (Enabled && CloseWhenDone) {
    // Closed while the command ran: the window goes once the event loop has it back, its
    // controls still greyed so that nothing the user pressed meanwhile can start another
    // command on the way. With changes not saved it asks first, and stays if told to.
    CloseWhenDone = false;
    StopButton->setEnabled(false);
    QTimer::singleShot(0, this, [this] {
      if (!close()) SetCommandsEnabled(true);
    });
    return;
  }
  EnableControls(Enabled);
  if (Enabled) {
    // Disabling moved the focus away; the user's Space or Enter goes where it went before.
    if (FocusBeforeCommand && FocusBeforeCommand->isEnabled()) FocusBeforeCommand->setFocus();
    FocusBeforeCommand = nullptr;
  }
}

void TMainForm::EnableControls(bool Idle) {
  for (QWidget* Control :
       std::initializer_list<QWidget*>{OpenButton, FastButton, SaveButton, SlowButton, FastSpinEdit,
                                       SlowSpinEdit, InsideOutButton, AboutButton}) {
    Control->setEnabled(Idle);
  }
  for (QWidget* Control : OperationControls) Control->setEnabled(Idle);
  UndoButton->setEnabled(Idle && Main.CanUndo());
  RecentButton->setEnabled(Idle && !Recent.isEmpty());
  RedoButton->setEnabled(Idle && Main.CanRedo());
  // The tooltips name the step; where the history lost steps for want of disk, Undo's says so.
  const QString UndoNote = QString::fromStdString(Main.UndoNote());
  const auto Named = [](const std::string& Step, const QString& None) {
    return Step.empty() ? None : QString::fromStdString(Step);
  };
  UndoButton->setToolTip(Named(Main.UndoText(), tr("Отменить")) + " (Ctrl+Z)" +
                         (UndoNote.isEmpty() ? "" : "\n" + UndoNote));
  RedoButton->setToolTip(Named(Main.RedoText(), tr("Вернуть")) + " (Ctrl+Shift+Z, Ctrl+Y)");
  ShowPlayback(Idle);
}

void TMainForm::ShowPlayback(bool Idle) {
  const bool Playing = Player->Playing();
  PlayButton->setText(Playing ? tr("Остановить") : tr("Прослушать"));
  const std::optional<QString> Refusal =
      Playing ? std::nullopt : Player->Refusal(Main.SoundOpened ? &Main.Sound : nullptr);
  PlayButton->setEnabled(Idle && !Refusal);
  PlayButton->setToolTip(Refusal.value_or(QString()));
  RepeatButton->setEnabled(Idle);
}

void TMainForm::PlayFrom(uint64_t Frame) {
  if (Main.SoundOpened) {
    // With a passage selected, the passage; else the rest of the sound.
    const std::optional<TPassage> Passage = Waveform->Selection();
    const uint64_t First = Passage ? Passage->First : 0;
    const uint64_t End = Passage ? Passage->End() : FrameCount(Main.Sound);
    const uint64_t Start = Passage && (Frame < First || Frame >= End) ? First : Frame;
    PausedAt = Start;
    Waveform->SetCursorFrame(Start);
    Player->Play(Main.Sound, Start, First, End, RepeatButton->isChecked());
  }
  ShowPlayback(!Main.Running());
  ShowSoundInfo();
}

void TMainForm::PlayOrStop() {
  if (Player->Playing()) {
    // The cursor where playback holds; the next press goes on from the very next frame.
    PausedAt = Player->Pause();
    Waveform->SetCursorFrame(PausedAt);
    ShowPlayback(!Main.Running());
    ShowSoundInfo();
    return;
  }
  if (Player->Paused() && Waveform->CursorFrame() == PausedAt) {
    Player->SetLoop(RepeatButton->isChecked());
    Player->Resume();
    ShowPlayback(!Main.Running());
    return;
  }
  Player->Stop();
  const uint64_t Cursor = Waveform->CursorFrame();
  // From the end there is nothing left to hear: from the start.
  PlayFrom(Cursor >= Waveform->Frames() ? 0 : Cursor);
}

void TMainForm::ShowSoundInfo() {
  // A label named for assistive technology hides its text behind the name: a screen reader
  // reads the lines as its description, one after the other.
  const auto Show = [this](const QStringList& Upper, const QStringList& Lower) {
    const QString Dot = QString::fromUtf8(" · ");
    SoundInfoText->setText(Upper.join(Dot) + '\n' + Lower.join(Dot));
    SoundInfoText->setAccessibleDescription((Upper + Lower).join(Dot));
  };
  if (!Main.SoundOpened || Waveform->Frames() == 0) {
    Show({Main.SoundOpened ? tr("В звуке нет ни одного кадра") : QString()}, {});
    return;
  }
  const TSoundData& Sound = Main.Sound;
  const auto Time = [&](uint64_t Frame) {
    return QString::fromStdString(TimeText(Frame, Sound.SampleRate));
  };
  QString Channels;
  switch (Sound.Channels) {
    case 1:
      Channels = tr("моно");
      break;
    case 2:
      Channels = tr("стерео");
      break;
    default:
      Channels = tr("каналов: %1").arg(Sound.Channels);
      break;
  }
  const QString Bits = Sound.IsFloat() ? tr("%1 бит, плавающая точка").arg(Sound.BitsPerSample)
                                       : tr("%1 бит").arg(Sound.BitsPerSample);
  const QStringList Format{
      tr("Длительность %1").arg(Time(Waveform->Frames())),
      tr("%1 Гц").arg(QLocale().toString(Sound.SampleRate)) + ", " + Channels + ", " + Bits};
  QStringList Place;
  if (Player->Playing() || Player->Paused()) {
    Place << tr("Позиция %1").arg(Time(Waveform->CursorFrame()));
  }
  if (const auto Passage = Waveform->Selection()) {
    Place << tr("Выделено %1–%2").arg(Time(Passage->First), Time(Passage->End()));
  }
  Show(Format, Place);
}

void TMainForm::ShowView() {
  const uint64_t Frames = Waveform->Frames(), Count = Waveform->ViewCount();
  ScrollUnit = std::max<uint64_t>(1, (Frames + (1u << 30) - 1) >> 30);
  const QSignalBlocker Quiet(WaveformScrollBar);
  WaveformScrollBar->setRange(0, static_cast<int>((Frames - Count) / ScrollUnit));
  WaveformScrollBar->setPageStep(static_cast<int>(std::max<uint64_t>(1, Count / ScrollUnit)));
  WaveformScrollBar->setSingleStep(
      static_cast<int>(std::max<uint64_t>(1, Count / 20 / ScrollUnit)));
  WaveformScrollBar->setValue(static_cast<int>(Waveform->ViewFirst() / ScrollUnit));
  WaveformScrollBar->setEnabled(Count < Frames);
}

void TMainForm::ShowTitle() {
  if (!Main.SoundOpened || TitleFile.isEmpty()) {
    setWindowTitle("Sonoflex");
    return;
  }
  // "[*]" is where Qt puts the mark of a sound that differs from its file.
  setWindowTitle(QFileInfo(TitleFile).fileName() + QString::fromUtf8("[*] — Sonoflex"));
  setWindowModified(Main.Modified());
}

void TMainForm::SoundWillChange() {
  Player->Stop();
  Waveform->Hold();
}

void TMainForm::SoundChanged(bool Reversed) {
  Player->Forget();
  if (Main.SoundOpened) Player->Prepare(Main.Sound);
  Waveform->SetSound(Main.SoundOpened ? &Main.Sound : nullptr, Reversed);
  // The commands leave the selection over what they changed; an open clears it.
  Waveform->SetSelection(Main.Selection);
  if (Main.Selection) Waveform->SetCursorFrame(Main.Selection->First);
  Main.Selection = Waveform->Selection();
  ShowSoundInfo();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // A running command finishes first; the window stays on screen until then.
  if (Main.Running()) {
    CloseWhenDone = true;
    Event->ignore();
    return;
  }
  if (!AgreesToClose()) return Event->ignore();
  SaveSession();
  Player->Stop();
  Event->accept();
}

bool TMainForm::AgreesToClose() {
  if (!Main.SoundOpened || !Main.Modified()) return true;
  const QString Name = TitleFile.isEmpty() ? QString("Sonoflex") : QFileInfo(TitleFile).fileName();
  QMessageBox Box(QMessageBox::Warning, "Sonoflex",
                  tr("Сохранить изменения в файле «%1» перед закрытием?").arg(Name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  Box.setObjectName("CloseQuestion");
  Box.setTextFormat(Qt::PlainText);
  Box.setInformativeText(tr("Если не сохранить, изменения будут потеряны."));
  Box.button(QMessageBox::Save)->setText(tr("Сохранить"));
  Box.button(QMessageBox::Discard)->setText(tr("Не сохранять"));
  Box.button(QMessageBox::Cancel)->setText(tr("Отмена"));
  Box.setDefaultButton(QMessageBox::Save);
  Box.setEscapeButton(QMessageBox::Cancel);
  RunModal(Box);
  switch (Box.standardButton(Box.clickedButton())) {
    case QMessageBox::Save:
      // The save command with its dialog: cancelled or failed, the window stays.
      Main.SaveButtonClick();
      return !Main.Modified();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

void TMainForm::RestoreSession() {
  KeepsSession = true;
  QSettings Settings = UserSettings();
  Recent = Settings.value("RecentFiles").toStringList().mid(0, MostRecentFiles);
  EnableControls(!Main.Running());
  if (restoreGeometry(Settings.value("Window/Geometry").toByteArray())) return;
  const QScreen* Screen = screen();
  if (!Screen) return;
  // The frame the window manager will add; a guess, as the window has not been shown.
  const QRect Placed = FirstWindowGeometry(minimumSizeHint(), Screen->availableGeometry(), {8, 30});
  resize(Placed.size());
  move(Placed.topLeft());
}

void TMainForm::SaveSession() const {
  if (!KeepsSession) return;
  QSettings Settings = UserSettings();
  Settings.setValue("Window/Geometry", saveGeometry());
  Settings.setValue("RecentFiles", Recent);
}

void TMainForm::AddRecent(const QString& Path) {
  const QString File = QFileInfo(Path).absoluteFilePath();
  if (!Recent.isEmpty() && Recent.front() == File) return;
  Recent.removeAll(File);
  Recent.prepend(File);
  while (Recent.size() > MostRecentFiles) Recent.removeLast();
  if (KeepsSession) UserSettings().setValue("RecentFiles", Recent);
}

void TMainForm::ShowRecentMenu() {
  RecentMenu->clear();
  for (qsizetype i = 0; i < Recent.size(); ++i) {
    const QFileInfo File(Recent[i]);
    // "&1 song.wav — /music": a digit picks it, the folder tells files of one name apart.
    QAction* Item = RecentMenu->addAction(QStringLiteral("&%1 %2 — %3")
                                              .arg(i + 1 < 10 ? QString::number(i + 1) : "1&0")
                                              .arg(File.fileName(), File.absolutePath()));
    Item->setEnabled(File.exists());  // gone since: listed, greyed
    connect(Item, &QAction::triggered, this, [this, Path = Recent[i]] {
      if (Main.Running()) return;
      LastOpened = Path;
      Main.OpenFile(QFile::encodeName(Path).toStdString());
    });
  }
}

QRect FirstWindowGeometry(QSize Smallest, QRect Room, QSize Frame) {
  const QSize Wanted = QSize(StripFirstWidth + 2 * Margin,
                             Smallest.height() - StripSmallestHeight + StripFirstHeight)
                           .boundedTo(Room.size() - Frame)
                           .expandedTo(Smallest);
  // The designed place, moved in as far as the window must to fit.
  const auto Within = [](int Designed, int Low, int High) {
    return std::clamp(Designed, Low, std::max(Low, High));
  };
  const int Left = Within(193, Room.left(), Room.right() + 1 - Frame.width() - Wanted.width());
  const int Top = Within(120, Room.top(), Room.bottom() + 1 - Frame.height() - Wanted.height());
  return QRect(QPoint(Left, Top), Wanted);
}

std::optional<QString> TMainForm::DroppedFile(const QMimeData* Data) const {
  // Refused like any other command started while one runs.
  if (Main.Running() || !Data || !Data->hasUrls()) return std::nullopt;
  const QList<QUrl> Urls = Data->urls();
  if (Urls.size() != 1 || !Urls.front().isLocalFile()) return std::nullopt;
  const QString Path = Urls.front().toLocalFile();
  // A sound file of a type we know by its name, as the open dialog lists them.
  if (!FindFileType(("." + QFileInfo(Path).suffix()).toStdString())) return std::nullopt;
  return Path;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  dragMoveEvent(Event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent* Event) {
  if (DroppedFile(Event->mimeData()))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TMainForm::dropEvent(QDropEvent* Event) {
  const auto Path = DroppedFile(Event->mimeData());
  if (!Path) return Event->ignore();
  Event->acceptProposedAction();
  // The open runs after the drop returns: the program the file came from is not kept waiting
  // for the drag to end while the file is read.
  OpenLater(*Path);
}
