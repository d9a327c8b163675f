#include "app/Waveform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

#include "sound/AudioFormat.h"

namespace {

// A screen reader meets the strip as a chart of the sound, not as an empty filler.
QAccessibleInterface* AccessibleWaveform(const QString&, QObject* Object) {
  if (auto* Strip = qobject_cast<TWaveform*>(Object)) {
    return new QAccessibleWidget(Strip, QAccessible::Chart);
  }
  return nullptr;
}

// Below this many bytes the picture is made at once: less than a millisecond, and it then
// shows together with the command's last status.
constexpr size_t AtOnceBytes = size_t{4} << 20;

// Lanes thinner than this many device pixels would show nothing: all channels share one.
constexpr int SmallestLane = 8;

const QRgb Paper = qRgb(255, 255, 255), Ink = qRgb(0, 0, 0), Centre = qRgb(192, 192, 192);
const QColor CursorColour(200, 0, 0);

}  // namespace

TWaveform::TWaveform(QWidget* Parent) : QWidget(Parent) {
  static const bool Installed = (QAccessible::installFactory(AccessibleWaveform), true);
  (void)Installed;
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(tr("Звуковая волна"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TWaveform::~TWaveform() {
  StopWorker();
}

void TWaveform::StopWorker() {
  if (StopWork) *StopWork = true;
  if (Worker.joinable()) Worker.join();
  StopWork.reset();
}

void TWaveform::Hold() {
  StopWorker();
  ++Generation;
  if (Sound) Held = Sound;
  Sound = nullptr;
  WorkerColumns.clear();
  DrawnValid = false;
  Cursor.reset();
  update();
}

void TWaveform::SetSound(const TSoundData* Shown, bool Reversed) {
  const TSoundData* Before = Sound ? Sound : Held;
  StopWorker();
  ++Generation;
  Sound = Shown;
  Held = nullptr;
  std::optional<TPeakSummary> Last = std::move(Summary);
  Summary.reset();
  WorkerColumns.clear();
  DrawnValid = false;
  Cursor.reset();
  // The window calls this around every command, where nothing may throw: a picture that
  // cannot be made (no memory, no thread) leaves the strip empty.
  try {
    if (Reversed && Sound && Sound == Before && Last && Last->Fits(*Sound)) {
      // The blocks of the last picture, in the other order: nothing to read but the few frames
      // at the columns' edges when the strip is drawn.
      Summary = Last->Mirrored();
    } else if (Sound && Sound->Data.size() < AtOnceBytes) {
      Summary = TPeakSummary::Make(*Sound);
    } else if (Sound) {
      // The window's thread is idle while the worker reads, so both cores may.
      StopWork = std::make_shared<std::atomic<bool>>(false);
      const int Width = std::max(0, InnerArea().width());
      Worker = std::thread([this, Shown, Width, Stop = StopWork, Made = Generation] {
        struct TResult {
          std::optional<TPeakSummary> Summary;
          std::vector<TPeak> Columns;
        };
        auto Result = std::make_shared<TResult>();
        try {
          Result->Summary = TPeakSummary::Make(*Shown, 2, Stop.get());
          if (!Result->Summary) return;
          Result->Columns = Result->Summary->Columns(*Shown, static_cast<unsigned>(Width));
        } catch (const std::exception&) {
          return;
        }
        // Queued to the window's thread; dropped with this object if it goes first.
        QMetaObject::invokeMethod(
            this,
            [this, Result, Made, Width] {
              if (Made != Generation) return;
              Summary = std::move(Result->Summary);
              WorkerColumns = std::move(Result->Columns);
              WorkerWidth = Width;
              DrawnValid = false;
              update();
            },
            Qt::QueuedConnection);
      });
    }
  } catch (const std::exception&) {
    Summary.reset();
  }
  Describe();
  update();
}

void TWaveform::SetCursorFrame(std::optional<uint64_t> Frame) {
  if (Frame == Cursor) return;
  Cursor = Frame;
  update();
}

void TWaveform::Describe() {
  if (!Sound || Sound->SampleRate == 0 || PeakFrames(*Sound) == 0) {
    setAccessibleDescription({});
    return;
  }
  const double Seconds =
      static_cast<double>(PeakFrames(*Sound)) / static_cast<double>(Sound->SampleRate);
  setAccessibleDescription(tr("Длительность %1 с, каналов: %2")
                               .arg(QLocale().toString(Seconds, 'f', 1))
                               .arg(Sound->Channels));
}

const QImage& TWaveform::Picture(QSize Size) {
  if (DrawnValid && Drawn.size() == Size) return Drawn;
  Drawn = QImage(Size, QImage::Format_RGB32);
  Drawn.fill(Paper);
  DrawnValid = true;
  if (!Sound || !Summary || Size.isEmpty() || PeakFrames(*Sound) == 0) return Drawn;

  const int W = Size.width(), H = Size.height();
  const unsigned C = Sound->Channels;
  std::vector<TPeak> Peaks = WorkerWidth == W && !WorkerColumns.empty()
                                 ? std::move(WorkerColumns)
                                 : Summary->Columns(*Sound, static_cast<unsigned>(W));
  WorkerColumns.clear();
  // Too many channels for a lane each: one lane for them all.
  const unsigned Lanes = H / static_cast<int>(C) >= SmallestLane ? C : 1;
  if (Lanes != C) {
    std::vector<TPeak> Merged(W);
    for (int x = 0; x < W; ++x) {
      for (unsigned ch = 0; ch < C; ++ch) Merged[x].Merge(Peaks[size_t(x) * C + ch]);
    }
    Peaks = std::move(Merged);
  }
  // A column of no frames (a sound shorter than the strip is wide) shows the frame under it,
  // which is the first frame of the next column that has one.
  for (int x = W - 2; x >= 0; --x) {
    for (unsigned l = 0; l < Lanes; ++l) {
      if (Peaks[size_t(x) * Lanes + l].Empty()) {
        Peaks[size_t(x) * Lanes + l] = Peaks[size_t(x + 1) * Lanes + l];
      }
    }
  }

  // Full scale of the samples: 8-bit ones are centred on 0 as the codec reads them.
  const double Full = PeakFullScale(Sound->Format());
  for (unsigned l = 0; l < Lanes; ++l) {
    int Top = static_cast<int>(l * H / Lanes);
    const int Bottom = static_cast<int>((l + 1) * H / Lanes);
    if (l > 0 && Bottom - Top > 2) {
      // A grey row between lanes, so that loud neighbours do not run into one black block.
      auto* Between = reinterpret_cast<QRgb*>(Drawn.scanLine(Top));
      std::fill(Between, Between + W, Centre);
      ++Top;
    }
    const double Half = (Bottom - Top - 1) / 2.0, Middle = Top + Half;
    const auto Row = [&](int32_t Value) {
      return std::clamp(static_cast<int>(std::lround(Middle - Value / Full * Half)), Top,
                        Bottom - 1);
    };
    const int CentreRow = Row(0);
    auto* CentreLine = reinterpret_cast<QRgb*>(Drawn.scanLine(CentreRow));
    std::fill(CentreLine, CentreLine + W, Centre);
    for (int x = 0; x < W; ++x) {
      const TPeak& p = Peaks[size_t(x) * Lanes + l];
      if (p.Empty()) continue;
      for (int y = Row(p.Max), Last = Row(p.Min); y <= Last; ++y) {
        reinterpret_cast<QRgb*>(Drawn.scanLine(y))[x] = Ink;
      }
    }
  }
  return Drawn;
}

QRect TWaveform::InnerArea() const {
  const qreal Ratio = devicePixelRatioF();
  const int Border = std::max(1, qRound(Ratio));
  return QRect(0, 0, qRound(width() * Ratio), qRound(height() * Ratio))
      .adjusted(Border, Border, -Border, -Border);
}

void TWaveform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Everything in device pixels, so the lines stay one pixel sharp at any scale.
  const qreal Ratio = devicePixelRatioF();
  p.scale(1 / Ratio, 1 / Ratio);
  const QRect All(0, 0, qRound(width() * Ratio), qRound(height() * Ratio));
  const int Border = std::max(1, qRound(Ratio));
  const QRect Inner = InnerArea();
  p.fillRect(All, Qt::black);
  if (Inner.isEmpty()) return;
  p.drawImage(Inner.topLeft(), Picture(Inner.size()));

  if (Cursor && Sound && PictureReady()) {
    const uint64_t Frames = PeakFrames(*Sound);
    if (Frames != 0 && *Cursor < Frames) {
      // The column that holds the cursor's frame.
      const uint64_t Column = ((*Cursor + 1) * uint64_t(Inner.width()) - 1) / Frames;
      p.fillRect(Inner.left() + static_cast<int>(Column), Inner.top(), Border, Inner.height(),
                 CursorColour);
    }
  }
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
