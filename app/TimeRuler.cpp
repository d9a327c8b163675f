/*
 * Draws a time ruler above a waveform strip and repaints it whenever the strip emits ViewChanged.
 * On each paint it reads the strip's view (first frame, frame count, rate) and inner area. StepMs
 * then picks a round tick spacing from that view. paintEvent maps tick times onto the same columns
 * as the strip, making every fifth tick taller and labelled with its time.
 */
#include "app/TimeRuler.h"

#include <QPainter>

#include <cmath>

#include "app/Waveform.h"
#include "sound/TimeText.h"

namespace {

// Round steps of milliseconds, from a millisecond to an hour.
constexpr uint64_t Steps[] = {1,      2,      5,      10,     20,      50,     100,   200,
                              500,    1000,   2000,   5000,   10000,   15000,  30000, 60000,
                              120000, 300000, 600000, 900000, 1800000, 3600000};
// A label every this many ticks.
constexpr uint64_t Labelled = 5;

}  // namespace

TTimeRuler::TTimeRuler(TWaveform* Strip, QWidget* Parent) : QWidget(Parent), Strip(Strip) {
  setObjectName("TimeRuler");
  setAccessibleName(tr("Шкала времени"));
  connect(Strip, &TWaveform::ViewChanged, this, qOverload<>(&QWidget::update));
}

QSize TTimeRuler::sizeHint() const {
  // Width 0 leaves the width to the layout; the 6 pixels above the text's height hold the ticks.
  return {0, fontMetrics().height() + 6};
}

uint64_t TTimeRuler::StepMs(uint64_t Count, uint32_t Rate, double Width, double LabelWidth) {
  // An empty view or zero rate or width gets the longest step, an hour, so the tick loop stays
  // short.
  if (Count == 0 || Rate == 0 || Width <= 0) return Steps[std::size(Steps) - 1];
  // Example: Width 800, Rate 48000, Count 480000 gives 0.08 pixels per millisecond; with
  // LabelWidth 80, labels need Step ≥ 300 and ticks need Step ≥ 50, so 500 is returned.
  const double PixelsPerMs = Width * Rate / (1000.0 * static_cast<double>(Count));
  for (uint64_t Step : Steps) {
    if (Step * Labelled * PixelsPerMs >= LabelWidth * 1.5 && Step * PixelsPerMs >= 4) return Step;
  }
  // Longer than the steps go: hours.
  const double Hours = std::ceil(LabelWidth * 1.5 / (Labelled * PixelsPerMs * 3600000.0));
  // Rounds up to whole hours, so labels still keep 1.5 label widths apart.
  return static_cast<uint64_t>(Hours) * 3600000;
}

void TTimeRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const uint64_t First = Strip->ViewFirst(), Count = Strip->ViewCount();
  const uint32_t Rate = Strip->Rate();
  if (Count == 0 || Rate == 0) return;
  // In the strip's device columns, placed under the ruler's own pixels: both are as wide and
  // start at the same left.
  const qreal Ratio = devicePixelRatioF();
  const double Width = Strip->InnerWidth() / Ratio, Left = Strip->InnerLeft() / Ratio;
  const QFontMetrics Metrics = fontMetrics();
  const double LabelWidth = Metrics.horizontalAdvance("0:00:00.000");
  const uint64_t Step = StepMs(Count, Rate, Width, LabelWidth);
  const bool Whole = Step % 1000 == 0;
  const auto X = [&](double Ms) {
    return Left +
           (Ms * Rate / 1000.0 - static_cast<double>(First)) * Width / static_cast<double>(Count);
  };
  const double FromMs = static_cast<double>(First) * 1000.0 / Rate;
  const double ToMs = static_cast<double>(First + Count) * 1000.0 / Rate;
  const int Bottom = height() - 1;
  p.setPen(palette().color(QPalette::WindowText));
  p.drawLine(QPointF(Left, Bottom), QPointF(Left + Width, Bottom));
  // Ticks are counted from time zero, so the labelled multiples of five stay on the same times
  // while the view scrolls.
  for (uint64_t Tick = static_cast<uint64_t>(std::ceil(FromMs / Step)); Tick * Step <= ToMs;
       ++Tick) {
    const double At = X(static_cast<double>(Tick * Step));
    const bool Label = Tick % Labelled == 0;
    p.drawLine(QPointF(At, Bottom - (Label ? 5 : 2)), QPointF(At, Bottom));
    if (!Label) continue;
    // The time of the tick, with milliseconds only where steps are finer than a second.
    const uint64_t Frame = (Tick * Step * Rate + 999) / 1000;
    const QString Text = QString::fromStdString(TimeText(Frame, Rate, Whole));
    const double TextWidth = Metrics.horizontalAdvance(Text);
    // Keeps labels of ticks near either end inside the ruler.
    const double TextLeft = std::clamp(At - TextWidth / 2, 0.0, width() - TextWidth);
    p.drawText(QPointF(TextLeft, Metrics.ascent() + 1), Text);
  }
}
