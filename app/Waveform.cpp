#include "app/Waveform.h"

#include <QPainter>

#include "sound/AudioFormat.h"

TWaveform::TWaveform(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(tr("Звуковая волна"));
}

void TWaveform::SetSound(const TSoundData* Shown) {
  Sound = Shown;
  Cursor.reset();
  update();
}

void TWaveform::SetCursorFrame(std::optional<uint64_t> Frame) {
  Cursor = Frame;
  update();
}

void TWaveform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
}
