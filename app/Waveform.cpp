#include "app/Waveform.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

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

void TWaveform::mousePressEvent(QMouseEvent* Event) {
  if (!Sound || Event->button() != Qt::LeftButton || width() <= 0) return;
  const uint64_t Frames = FrameCount(*Sound);
  if (Frames == 0) return;
  // The frame at the pointer's left edge, whatever the width of a column.
  const double At = std::clamp(Event->position().x() / width(), 0.0, 1.0);
  FrameClicked(
      std::min<uint64_t>(Frames - 1, static_cast<uint64_t>(At * static_cast<double>(Frames))));
}
