// The time ruler over the waveform strip: ticks at a round step that follows the zoom, and the
// time at every labelled one.
#pragma once

#include <QWidget>

#include <cstdint>

class TWaveform;

class TTimeRuler : public QWidget {
  Q_OBJECT
 public:
  explicit TTimeRuler(TWaveform* Strip, QWidget* Parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The step between ticks, in milliseconds, for a view of Count frames at Rate over Width
  // pixels, labels of LabelWidth pixels needing that much room: the smallest round step whose
  // labels, every fifth tick or so, do not run into each other.
  static uint64_t StepMs(uint64_t Count, uint32_t Rate, double Width, double LabelWidth);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TWaveform* Strip;
};
