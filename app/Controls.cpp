#include "app/Controls.h"

#include <QKeyEvent>
#include <QPainter>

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
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
      Event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(Event);
}
