#include "app/Controls.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

TGauge::TGauge(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TGauge::SetProgress(int Percent) {
  Percent = std::clamp(Percent, 0, 100);
  if (Percent == Value) return;
  Value = Percent;
  repaint();
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect Inner = rect().adjusted(1, 1, -1, -1);
  p.fillRect(rect(), Qt::black);
  p.fillRect(Inner, Qt::white);
  const QRect Filled(Inner.left(), Inner.top(), Value * Inner.width() / 100, Inner.height());
  p.fillRect(Filled, Qt::black);

  const QString Text = QString::asprintf("%d%%", Value);
  p.setFont(font());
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
}

void TStaticText::SetCaption(const QString& Text) {
  if (Text == text()) return;
  setText(Text);
  const QFontMetrics Metrics(font());
  resize(Metrics.horizontalAdvance(Text) + 4, std::max(Metrics.height() + 4, height()));
  repaint();  // a status text shows at once, even when the step after it is instant
}

TButton::TButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent) {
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
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setCursor(Qt::ArrowCursor);
  Button->setAutoRepeat(true);
  Button->setAutoRepeatDelay(400);
  Button->setAutoRepeatInterval(100);
  return Button;
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* Parent)
    : QLineEdit(QString::number(MinValue), Parent),
      Up(NewArrow(Qt::UpArrow, this)),
      Down(NewArrow(Qt::DownArrow, this)) {
  setFocusPolicy(Qt::StrongFocus);  // not the wheel: a wheel over another field changes nothing
  for (QToolButton* Arrow : {Up, Down}) {
    // A press on an arrow takes the focus to the field, as a click in it would.
    connect(Arrow, &QToolButton::pressed, this, [this] {
      if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    });
  }
  connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

int TSpinEdit::Value() const {
  bool Number = false;
  const int v = text().toInt(&Number, 10);
  return Number ? v : MinValue;
}

void TSpinEdit::SetValue(int Number) {
  setText(QString::number(std::clamp(Number, MinValue, MaxValue)));
}

void TSpinEdit::Step(int By) {
  SetValue(Value() + By);
}

bool TSpinEdit::Typeable(QChar Character) const {
  // Control keys (Backspace, Delete, Escape) pass, but not Enter.
  if (Character.category() == QChar::Other_Control) return Character != QChar('\r');
  return (Character >= QChar('0') && Character <= QChar('9')) || Character == QChar('+') ||
         Character == QChar('-') || QString(Character) == locale().decimalPoint();
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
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
  if (Enter || (!Shortcut &&
                !std::all_of(Text.begin(), Text.end(), [this](QChar c) { return Typeable(c); }))) {
    Event->accept();
    emit Refused();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  // The focus really leaves only when it goes to another control: not to a context menu or
  // another program's window.
  if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason) {
    return;
  }
  bool Number = false;
  const int v = text().toInt(&Number, 10);
  if (Number && v != std::clamp(v, MinValue, MaxValue)) SetValue(v);
}

void TSpinEdit::wheelEvent(QWheelEvent* Event) {
  if (!hasFocus()) {
    Event->ignore();
    return;
  }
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
  setTextMargins(0, 0, Width, 0);
}
