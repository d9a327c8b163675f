/*
 * Provides the window's own widgets (a percentage gauge, self-sizing labels with a bold status
 * variant, a button that never acts as default, and a numeric field with arrow buttons) plus the
 * accessibility factory that describes them to assistive technology. InstallAccessibleControls
 * registers AccessibleControl once; Qt then asks it for an interface per widget, and each
 * interface reads live state back from its widget. The widgets raise accessibility events when
 * their state changes, so a reader hears the new value. In the spin field, arrow clicks, Up/Down
 * keys and wheel notches all go through Step, which clamps through SetValue.
 */
#include "app/Controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A control whose value a reader announces: the gauge and the factor fields.
class TAccessibleValue : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  TAccessibleValue(QWidget* Widget, QAccessible::Role Role) : QAccessibleWidget(Widget, Role) {}

  // Without this cast Qt never reaches the value getters below, because QAccessibleWidget alone
  // does not answer ValueInterface.
  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
  }
  QVariant minimumStepSize() const override { return 1; }
};

class TAccessibleGauge final : public TAccessibleValue {
 public:
  explicit TAccessibleGauge(TGauge* Gauge) : TAccessibleValue(Gauge, QAccessible::ProgressBar) {}

  QString text(QAccessible::Text Text) const override {
    // A progress of 42 reads as "42%"; name, description and the other texts fall through to the
    // widget defaults.
    if (Text == QAccessible::Value) return QString::asprintf("%d%%", Gauge()->Progress());
    return TAccessibleValue::text(Text);
  }
  QVariant currentValue() const override { return Gauge()->Progress(); }
  void setCurrentValue(const QVariant&) override {}  // shown, not set by the user
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }

 private:
  TGauge* Gauge() const { return static_cast<TGauge*>(widget()); }
};

// A factor field: a spin box whose value and text a reader can read and set.
class TAccessibleSpinEdit final : public TAccessibleValue,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
 public:
  explicit TAccessibleSpinEdit(TSpinEdit* Spin) : TAccessibleValue(Spin, QAccessible::SpinBox) {}

  // Text and editable-text requests are answered here and anything else falls to the value cast,
  // so one object serves all three interfaces.
  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (Type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return TAccessibleValue::interface_cast(Type);
  }
  QString text(QAccessible::Text Text) const override {
    // The raw field text, which may be out of range or no number at all, unlike the clamped or
    // defaulted Value().
    if (Text == QAccessible::Value) return Spin()->text();
    return TAccessibleValue::text(Text);
  }
  QAccessible::State state() const override {
    QAccessible::State State = TAccessibleValue::state();
    State.editable = true;
    return State;
  }

  // QAccessibleValueInterface
  QVariant currentValue() const override { return Spin()->Value(); }
  // toInt yields 0 for a variant that holds no number, which SetValue then clamps to MinValue.
  void setCurrentValue(const QVariant& Value) override { Spin()->SetValue(Value.toInt()); }
  QVariant maximumValue() const override { return TSpinEdit::MaxValue; }
  QVariant minimumValue() const override { return TSpinEdit::MinValue; }

  // QAccessibleTextInterface
  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    // A line edit has at most one selection, so any other index reports the empty range 0..0.
    if (Index != 0 || !Spin()->hasSelectedText()) return;
    *Start = Spin()->selectionStart();
    *End = *Start + int(Spin()->selectedText().size());
  }
  int selectionCount() const override { return Spin()->hasSelectedText() ? 1 : 0; }
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  void removeSelection(int) override { Spin()->deselect(); }
  // Converts the start/end pair into QLineEdit's start and length; the selection index is ignored.
  void setSelection(int, int Start, int End) override { Spin()->setSelection(Start, End - Start); }
  int cursorPosition() const override { return Spin()->cursorPosition(); }
  void setCursorPosition(int Position) override { Spin()->setCursorPosition(Position); }
  QString text(int Start, int End) const override { return Spin()->text().mid(Start, End - Start); }
  int characterCount() const override { return int(Spin()->text().size()); }
  QRect characterRect(int Offset) const override {
    const QFontMetrics Metrics(Spin()->font());
    const QString Text = Spin()->text();
    const QRect Inside = Spin()->contentsRect();
    // The left edge is the contents' left side, plus 2 pixels, plus the width of the text before
    // Offset.
    const int Left = Inside.left() + 2 + Metrics.horizontalAdvance(Text.left(Offset));
    // At the end of the text (Offset equal to its length) the rectangle is one pixel wide,
    // standing for the caret.
    const int Width = Offset < Text.size() ? Metrics.horizontalAdvance(Text.at(Offset)) : 1;
    // Centred vertically: an inside height of 20 with a font height of 14 puts the top 3 pixels
    // down.
    const QRect Local(Left, Inside.top() + (Inside.height() - Metrics.height()) / 2, Width,
                      Metrics.height());
    return QRect(Spin()->mapToGlobal(Local.topLeft()), Local.size());
  }
  int offsetAtPoint(const QPoint& Point) const override {
    // Point arrives in screen coordinates and is mapped into the field before asking for a caret
    // position.
    return Spin()->cursorPositionAt(Spin()->mapFromGlobal(Point));
  }
  void scrollToSubstring(int, int End) override { Spin()->setCursorPosition(End); }
  // Reports one run that covers the whole text and carries no attributes.
  QString attributes(int, int* Start, int* End) const override {
    *Start = 0;
    *End = characterCount();
    return {};
  }

  // QAccessibleEditableTextInterface: text given this way is taken as it is, as pasted text is.
  void deleteText(int Start, int End) override {
    // Each edit rebuilds the whole text and sets it through setText, bypassing the key filter in
    // keyPressEvent.
    Spin()->setText(Spin()->text().remove(Start, End - Start));
  }
  void insertText(int Offset, const QString& Text) override {
    Spin()->setText(Spin()->text().insert(Offset, Text));
  }
  void replaceText(int Start, int End, const QString& Text) override {
    Spin()->setText(Spin()->text().replace(Start, End - Start, Text));
  }

 private:
  TSpinEdit* Spin() const { return static_cast<TSpinEdit*>(widget()); }
};

// The status line: named by what it shows, so a reader speaks the new text when it changes;
// its description says what the line is.
class TAccessibleStatus final : public QAccessibleWidget {
 public:
  explicit TAccessibleStatus(TStaticText* Status)
      : QAccessibleWidget(Status, QAccessible::StatusBar) {}

  QString text(QAccessible::Text Text) const override {
    // The name is the label's current text, which SetCaption announces with a NameChanged event.
    if (Text == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    if (Text == QAccessible::Description) return widget()->accessibleDescription();
    return QAccessibleWidget::text(Text);
  }
};

// Qt calls this for every object that needs an interface; nullptr lets Qt use its own default
// interface.
QAccessibleInterface* AccessibleControl(const QString& Class, QObject* Object) {
  // The main window is a frame, as readers expect an application's window to be.
  if (Class == "TMainForm")
    return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Window);
  if (auto* Gauge = qobject_cast<TGauge*>(Object)) return new TAccessibleGauge(Gauge);
  if (auto* Spin = qobject_cast<TSpinEdit*>(Object)) return new TAccessibleSpinEdit(Spin);
  // Only the bold status text matches here; a plain TStaticText gets Qt's default label interface.
  if (auto* Status = qobject_cast<TStatusText*>(Object)) return new TAccessibleStatus(Status);
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  // The function-local static is initialised only once, so repeated calls never register the
  // factory twice; the comma operator supplies the bool.
  static const bool Installed = (QAccessible::installFactory(AccessibleControl), true);
  (void)Installed;
}

TGauge::TGauge(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TGauge::SetProgress(int Percent) {
  // 130 becomes 100 and -5 becomes 0.
  Percent = std::clamp(Percent, 0, 100);
  // An unchanged percentage costs no repaint and raises no event.
  if (Percent == Value) return;
  Value = Percent;
  // repaint draws synchronously, so the bar moves even while the event loop is busy with the work.
  repaint();
  // Sent after Value is stored, so a reader that asks for currentValue gets the new percentage.
  QAccessibleValueChangeEvent Changed(this, Value);
  QAccessible::updateAccessibility(&Changed);
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect Inner = rect().adjusted(1, 1, -1, -1);
  p.fillRect(rect(), Qt::black);
  p.fillRect(Inner, Qt::white);
  // An inner width of 198 at 42% fills 198*42/100 = 83 pixels, since integer division drops the
  // fraction.
  const QRect Filled(Inner.left(), Inner.top(), Value * Inner.width() / 100, Inner.height());
  p.fillRect(Filled, Qt::black);

  const QString Text = QString::asprintf("%d%%", Value);
  p.setFont(font());
  // The text is drawn twice: black clipped to the whole interior, then white clipped to the filled
  // part, so its characters invert where the bar covers them.
  p.setClipRect(Inner);
  p.setPen(Qt::black);
  p.drawText(Inner, Qt::AlignCenter, Text);
  p.setClipRect(Filled);
  p.setPen(Qt::white);
  p.drawText(Inner, Qt::AlignCenter, Text);
}

TStaticText::TStaticText(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QFontMetrics Metrics(font());
  // Extent is the sizeHint: the text's width and the font's height, each with 4 pixels added.
  Extent = {Metrics.horizontalAdvance(Text) + 4, Metrics.height() + 4};
}

TStatusText::TStatusText(const QString& Text, QWidget* Parent) : TStaticText(Text, Parent) {
  QFont Bold = font();
  Bold.setBold(true);
  setFont(Bold);
}

void TStaticText::SetCaption(const QString& Text) {
  // The same text raises no event and causes no resize.
  if (Text == text()) return;
  setText(Text);
  QAccessibleEvent Changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&Changed);
  const QFontMetrics Metrics(font());
  // The width follows the new text, narrower too, but the height never drops below the current
  // Extent, so a designed height survives caption changes.
  TakeSize({Metrics.horizontalAdvance(Text) + 4, std::max(Metrics.height() + 4, Extent.height())});
  repaint();  // a status text shows at once, even when the step after it is instant
}

void TStaticText::SetDesignedSize(QSize Designed) {
  // A designed width of 80 with text needing 96 gives 96; the designed height is kept as given.
  const int Needed = QFontMetrics(font()).horizontalAdvance(text()) + 4;
  TakeSize({std::max(Designed.width(), Needed), Designed.height()});
}

void TStaticText::TakeSize(QSize Size) {
  Extent = Size;
  // At once, before the layout gets to it: a repaint that follows shows the whole text.
  resize(Extent);
  // Tells the layout that sizeHint changed.
  updateGeometry();
}

TButton::TButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent) {
  // Neither setting is on, so Return pressed in another control never presses this button.
  setAutoDefault(false);
  setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* Event) {
  // The keypad's Enter comes as Key_Enter with the keypad modifier.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
      (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(Event);
}

namespace {

QToolButton* NewArrow(Qt::ArrowType Arrow, QWidget* Parent) {
  auto* Button = new QToolButton(Parent);
  Button->setArrowType(Arrow);
  // Clicking an arrow never takes the focus away from the field.
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setCursor(Qt::ArrowCursor);
  // A held arrow keeps emitting clicked, and each click is one Step.
  Button->setAutoRepeat(true);
  Button->setAutoRepeatDelay(400);
  Button->setAutoRepeatInterval(100);
  return Button;
}

}  // namespace

// The field starts with the text of MinValue.
TSpinEdit::TSpinEdit(QWidget* Parent)
    : QLineEdit(QString::number(MinValue), Parent),
      Up(NewArrow(Qt::UpArrow, this)),
      Down(NewArrow(Qt::DownArrow, this)) {
  Up->setAccessibleName(tr("Больше на 1"));
  Down->setAccessibleName(tr("Меньше на 1"));
  setFocusPolicy(Qt::StrongFocus);  // not the wheel: a wheel over another field changes nothing
  for (QToolButton* Arrow : {Up, Down}) {
    // A press on an arrow takes the focus to the field, as a click in it would.
    connect(Arrow, &QToolButton::pressed, this, [this] {
      // pressed comes before clicked, so the field already has the focus when Step runs.
      if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    });
  }
  connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

int TSpinEdit::Value() const {
  bool Number = false;
  // Base 10 with an optional sign: "+3" reads as 3, while "2.5" or empty text falls back to
  // MinValue.
  const int v = text().toInt(&Number, 10);
  return Number ? v : MinValue;
}

void TSpinEdit::SetValue(int Number) {
  // 7 shows "5" and 0 shows "2".
  setText(QString::number(std::clamp(Number, MinValue, MaxValue)));
}

void TSpinEdit::Step(int By) {
  // A non-number counts as MinValue, so "abc" followed by Up shows "3".
  SetValue(Value() + By);
}

bool TSpinEdit::Typeable(QChar Character) const {
  // Control keys (Backspace, Delete, Escape) pass, but not Enter.
  if (Character.category() == QChar::Other_Control) return Character != QChar('\r');
  return (Character >= QChar('0') && Character <= QChar('9')) || Character == QChar('+') ||
         Character == QChar('-') || QString(Character) == locale().decimalPoint();
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
  // Up and Down step here and never reach QLineEdit.
  switch (Event->key()) {
    case Qt::Key_Up:
      Step(1);
      return;
    case Qt::Key_Down:
      Step(-1);
      return;
    default:
      break;
  }
  // Shortcuts (copy, paste, select all) are control keys, whatever text they carry.
  const bool Shortcut = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  const QString Text = Event->text();
  // Enter is always refused. Otherwise a key without Ctrl or Alt is refused when any character of
  // its text is untypeable. Keys with empty text, such as Left or Home, pass because all_of is
  // true on an empty range.
  if (Enter || (!Shortcut &&
                !std::all_of(Text.begin(), Text.end(), [this](QChar c) { return Typeable(c); }))) {
    // Accepting keeps the refused key from going on to the parent.
    Event->accept();
    emit Refused();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
  // The base class runs first so the line edit finishes its own focus handling.
  QLineEdit::focusOutEvent(Event);
  // The focus really leaves only when it goes to another control: not to a context menu or
  // another program's window.
  if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason) {
    return;
  }
  bool Number = false;
  const int v = text().toInt(&Number, 10);
  // Only out-of-range numbers are rewritten: "9" becomes "5", while "3" and non-numbers stay as
  // typed.
  if (Number && v != std::clamp(v, MinValue, MaxValue)) SetValue(v);
}

void TSpinEdit::wheelEvent(QWheelEvent* Event) {
  if (!hasFocus()) {
    // An ignored event passes on to the parent, so the page beneath the field scrolls instead.
    Event->ignore();
    return;
  }
  // Partial deltas from fine-grained wheels accumulate; 120 units make one notch, so three events
  // of 40 give one step.
  WheelAngle += Event->angleDelta().y();
  for (; WheelAngle >= 120; WheelAngle -= 120) Step(1);
  for (; WheelAngle <= -120; WheelAngle += 120) Step(-1);
  Event->accept();
}

void TSpinEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  // The arrows stand one above the other at the right end, inside the frame.
  const int Width = std::max(9, height() * 3 / 5), Inner = height() - 2;
  Up->setGeometry(width() - Width - 1, 1, Width, Inner / 2);
  Down->setGeometry(width() - Width - 1, 1 + Inner / 2, Width, Inner - Inner / 2);
  // The right margin keeps the text from running under the arrows.
  setTextMargins(0, 0, Width, 0);
}
