#include "app/Waveform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

#include "sound/AudioFormat.h"
#include "sound/Peaks.h"
#include "sound/SampleConvert.h"
#include "sound/TimeText.h"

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
// A tint over the selected passage that leaves its ink dark.
const QColor SelectionTint(40, 110, 230, 80);
// The widest a frame is drawn, in device pixels: the deepest zoom.
constexpr int WidestFrame = 16;
// Moved this far (logical pixels) with the button down, a press is a drag that selects.
constexpr double DragStart = 3;

}  // namespace

TWaveform::TWaveform(QWidget* Parent) : QWidget(Parent) {
  static const bool Installed = (QAccessible::installFactory(AccessibleWaveform), true);
  (void)Installed;
  // Tab reaches it, and a click gives it the keys.
  setFocusPolicy(Qt::StrongFocus);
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
  // What the strip shows stays, greyed, until the changed sound's picture is ready.
  if (Sound && PictureReady() && DrawnValid) Stale = Drawn;
  if (Sound) Held = Sound;
  Sound = nullptr;
  WorkerColumns.clear();
  DrawnValid = false;
  update();
}

void TWaveform::SetSound(const TSoundData* Shown, bool Reversed) {
  const TSoundData* Previous = Sound ? Sound : Held;
  StopWorker();
  ++Generation;
  Sound = Shown;
  Held = nullptr;
  if (!Sound) Stale = QImage();
  std::optional<TPeakSummary> Last = std::move(Summary);
  Summary.reset();
  WorkerColumns.clear();
  DrawnValid = false;
  const uint64_t Before = FrameTotal;
  FrameTotal = Sound ? PeakFrames(*Sound) : 0;
  SampleRate = Sound ? Sound->SampleRate : 0;
  if (FrameTotal != Before || !Sound) {
    First = 0;
    Count = FrameTotal;
    Cursor = 0;
    Selected.reset();
  } else {
    SetView(First, Count);
  }
  // The window calls this around every command, where nothing may throw: a picture that
  // cannot be made (no memory, no thread) leaves the strip empty.
  try {
    if (Reversed && Sound && Sound == Previous && Last && Last->Fits(*Sound)) {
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
  emit ViewChanged();
  update();
}

void TWaveform::Describe() {
  if (!Sound || SampleRate == 0 || FrameTotal == 0) {
    setAccessibleDescription({});
    return;
  }
  // Times as the line under the strip writes them, and the frames for exactness.
  const auto Time = [this](uint64_t Frame) {
    return QString::fromStdString(TimeText(Frame, SampleRate));
  };
  QString Text = tr("Длительность %1 (кадров: %2), каналов: %3; курсор %4 (кадр %5)")
                     .arg(Time(FrameTotal))
                     .arg(FrameTotal)
                     .arg(Sound->Channels)
                     .arg(Time(Cursor))
                     .arg(Cursor);
  if (Selected) {
    Text += "; " + tr("выделено с %1 по %2 (кадры %3–%4)")
                       .arg(Time(Selected->First), Time(Selected->End()))
                       .arg(Selected->First)
                       .arg(Selected->End());
  } else {
    Text += "; " + tr("ничего не выделено");
  }
  if (Text == accessibleDescription()) return;
  setAccessibleDescription(Text);
}

void TWaveform::SetCursorFrame(uint64_t Frame, bool Follow) {
  Frame = std::min(Frame, FrameTotal);
  if (Follow && Count != 0 && Count < FrameTotal && (Frame < First || Frame >= First + Count)) {
    // Playback has run out of the view: the view pages on, the cursor at its left.
    SetViewFirst(Frame);
  }
  if (Frame == Cursor) return;
  Cursor = Frame;
  if (!Follow) Describe();
  update();
}

void TWaveform::SetSelection(std::optional<TPassage> Passage) {
  if (Passage) {
    Passage->First = std::min(Passage->First, FrameTotal);
    Passage->Count = std::min(Passage->Count, FrameTotal - Passage->First);
    if (Passage->Count == 0) Passage.reset();
  }
  if (Passage == Selected) return;
  Selected = Passage;
  Describe();
  update();
}

void TWaveform::Select(std::optional<TPassage> Passage) {
  const std::optional<TPassage> Before = Selected;
  SetSelection(Passage);
  if (Selected != Before) emit SelectionChanged(Selected);
}

void TWaveform::MoveCursor(uint64_t Frame, bool Extend) {
  Frame = std::min(Frame, FrameTotal);
  if (Extend) {
    // The end of the selection away from the cursor stays; without one, the cursor's place.
    if (!Selected)
      Anchor = Cursor;
    else
      Anchor = Cursor == Selected->First ? Selected->End() : Selected->First;
    const uint64_t A = std::min(Anchor, Frame), B = std::max(Anchor, Frame);
    Select(B > A ? std::optional<TPassage>(TPassage{A, B - A}) : std::nullopt);
  } else {
    Select(std::nullopt);
  }
  SetCursorFrame(Frame);
  // Keeps the moved cursor in sight.
  if (Count != 0 && (Frame < First || Frame > First + Count)) {
    SetViewFirst(Frame > Count / 2 ? Frame - Count / 2 : 0);
  }
  emit CursorMoved(Cursor);
}

uint64_t TWaveform::FewestInView() const {
  const uint64_t ByWidth = static_cast<uint64_t>(std::max(1, InnerWidth() / WidestFrame));
  return std::min(FrameTotal, std::max<uint64_t>(2, ByWidth));
}

void TWaveform::SetView(uint64_t NewFirst, uint64_t NewCount) {
  NewCount = std::clamp(NewCount, FewestInView(), FrameTotal);
  NewFirst = std::min(NewFirst, FrameTotal - NewCount);
  if (NewFirst == First && NewCount == Count) return;
  First = NewFirst;
  Count = NewCount;
  DrawnValid = false;
  update();
  emit ViewChanged();
}

void TWaveform::SetViewFirst(uint64_t Frame) {
  SetView(Frame, Count);
}

void TWaveform::Zoom(double By, uint64_t At) {
  if (FrameTotal == 0 || By <= 0) return;
  At = std::clamp(At, First, First + Count);
  const double Share =
      Count == 0 ? 0 : static_cast<double>(At - First) / static_cast<double>(Count);
  const double Wanted = std::round(static_cast<double>(Count) / By);
  const uint64_t NewCount = std::clamp<uint64_t>(
      static_cast<uint64_t>(std::clamp(Wanted, 1.0, static_cast<double>(FrameTotal))),
      FewestInView(), FrameTotal);
  const double Left = static_cast<double>(At) - Share * static_cast<double>(NewCount);
  SetView(static_cast<uint64_t>(std::max(0.0, std::round(Left))), NewCount);
}

void TWaveform::ZoomAroundCursor(double By) {
  const bool InView = Cursor >= First && Cursor <= First + Count;
  Zoom(By, InView ? Cursor : First + Count / 2);
}

void TWaveform::Fit() {
  SetView(0, FrameTotal);
}

double TWaveform::ColumnOf(uint64_t Frame) const {
  if (Count == 0) return 0;
  return (static_cast<double>(Frame) - static_cast<double>(First)) * InnerWidth() /
         static_cast<double>(Count);
}

uint64_t TWaveform::BoundaryAt(double X) const {
  const int W = InnerWidth();
  if (W <= 0 || Count == 0) return 0;
  const double Column = std::clamp(X * devicePixelRatioF() - InnerLeft(), 0.0, double(W));
  return std::min(FrameTotal, First + static_cast<uint64_t>(std::llround(Column * Count / W)));
}

uint64_t TWaveform::FrameAt(double X) const {
  const int W = InnerWidth();
  if (W <= 0 || FrameTotal == 0) return 0;
  // The frame at the pointer's left edge, whatever the width of a column.
  const double Column = std::clamp(X * devicePixelRatioF() - InnerLeft(), 0.0, double(W));
  return std::min(FrameTotal - 1,
                  First + static_cast<uint64_t>(Column * static_cast<double>(Count) / W));
}

const QImage& TWaveform::Picture(QSize Size) {
  if (DrawnValid && Drawn.size() == Size) return Drawn;
  Drawn = QImage(Size, QImage::Format_RGB32);
  Drawn.fill(Paper);
  DrawnValid = true;
  if (!Sound || !Summary || Size.isEmpty() || FrameTotal == 0 || Count == 0) return Drawn;
  if (Count >= static_cast<uint64_t>(Size.width()))
    DrawColumns(Drawn);
  else
    DrawPoints(Drawn);
  return Drawn;
}

namespace {

// The lanes of a picture of Channels channels H pixels high, and the rows of samples in them.
struct TLanes {
  unsigned Count;
  int H;
  double Full;

  int Top(unsigned l) const { return static_cast<int>(l * H / Count); }
  int Bottom(unsigned l) const { return static_cast<int>((l + 1) * H / Count); }
  // The lane's first row of ink, past the grey row between it and the lane above.
  int InkTop(unsigned l) const { return Top(l) + (l > 0 && Bottom(l) - Top(l) > 2); }
  int Row(unsigned l, int32_t Value) const {
    const int T = InkTop(l), B = Bottom(l);
    const double Half = (B - T - 1) / 2.0, Middle = T + Half;
    return std::clamp(static_cast<int>(std::lround(Middle - Value / Full * Half)), T, B - 1);
  }
};

TLanes LanesOf(const TSoundData& Sound, int H) {
  const unsigned C = Sound.Channels;
  // Too many channels for a lane each: one lane for them all. Full scale of the samples' peaks:
  // 8-bit ones are centred on 0 as the codec reads them.
  return {H / static_cast<int>(C) >= SmallestLane ? C : 1, H, PeakFullScale(Sound.Format())};
}

// A sample on the peaks' scale, of any type: a NaN is silence, and floats beyond full scale clip.
int32_t PeakValue(const TSoundData& Sound, uint64_t Frame, unsigned Channel, double Full) {
  double v;
  ToFloating(Sound.Format(), Sound.Data.data() + SamplePosition(Sound, Frame, Channel), 1, &v);
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::round(v * Full), -2147483648.0, 2147483647.0));
}

// The grey rows between lanes and along their centres.
void DrawLaneLines(QImage& Image, const TLanes& Lanes) {
  const int W = Image.width();
  for (unsigned l = 0; l < Lanes.Count; ++l) {
    if (Lanes.InkTop(l) != Lanes.Top(l)) {
      // So that loud neighbours do not run into one black block.
      auto* Between = reinterpret_cast<QRgb*>(Image.scanLine(Lanes.Top(l)));
      std::fill(Between, Between + W, Centre);
    }
    auto* CentreLine = reinterpret_cast<QRgb*>(Image.scanLine(Lanes.Row(l, 0)));
    std::fill(CentreLine, CentreLine + W, Centre);
  }
}

}  // namespace

void TWaveform::DrawColumns(QImage& Image) {
  const int W = Image.width(), H = Image.height();
  const unsigned C = Sound->Channels;
  const bool Whole = First == 0 && Count == FrameTotal;
  std::vector<TPeak> Peaks =
      Whole && WorkerWidth == W && !WorkerColumns.empty()
          ? std::move(WorkerColumns)
          : Summary->Columns(*Sound, static_cast<unsigned>(W), First, Count, true);
  WorkerColumns.clear();
  const TLanes Lanes = LanesOf(*Sound, H);
  if (Lanes.Count != C) {
    std::vector<TPeak> Merged(W);
    for (int x = 0; x < W; ++x) {
      for (unsigned ch = 0; ch < C; ++ch) Merged[x].Merge(Peaks[size_t(x) * C + ch]);
    }
    Peaks = std::move(Merged);
  }
  DrawLaneLines(Image, Lanes);
  // The pixels at once: a call per pixel would cost more than the peaks themselves.
  auto* Pixels = reinterpret_cast<QRgb*>(Image.bits());
  const size_t Stride = static_cast<size_t>(Image.bytesPerLine()) / sizeof(QRgb);
  for (unsigned l = 0; l < Lanes.Count; ++l) {
    for (int x = 0; x < W; ++x) {
      const TPeak& p = Peaks[size_t(x) * Lanes.Count + l];
      if (p.Empty()) continue;
      QRgb* At = Pixels + static_cast<size_t>(Lanes.Row(l, p.Max)) * Stride + x;
      for (int y = Lanes.Row(l, p.Max), Last = Lanes.Row(l, p.Min); y <= Last; ++y, At += Stride)
        *At = Ink;
    }
  }
}

void TWaveform::DrawPoints(QImage& Image) {
  const int W = Image.width(), H = Image.height();
  const unsigned C = Sound->Channels;
  const TLanes Lanes = LanesOf(*Sound, H);
  DrawLaneLines(Image, Lanes);
  QPainter p(&Image);
  p.setPen(QPen(QColor(Ink), 1));
  const double Step = static_cast<double>(W) / static_cast<double>(Count);
  // The frames in view and one on each side, so the lines run on to the strip's edges.
  const uint64_t From = First > 0 ? First - 1 : 0, To = std::min(FrameTotal, First + Count + 1);
  for (unsigned ch = 0; ch < C; ++ch) {
    const unsigned l = Lanes.Count == C ? ch : 0;
    QPointF Last;
    for (uint64_t f = From; f < To; ++f) {
      const QPointF At((static_cast<double>(f) - static_cast<double>(First) + 0.5) * Step,
                       Lanes.Row(l, PeakValue(*Sound, f, ch, Lanes.Full)));
      if (f != From) p.drawLine(Last, At);
      // A point that is a few pixels from the next one shows as a dot of its own.
      if (Step >= 5) p.fillRect(QRectF(At.x() - 1, At.y() - 1, 3, 3), QColor(Ink));
      Last = At;
    }
  }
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
  if (!Stale.isNull()) {
    if (!Sound || !PictureReady()) {
      // The sound as it was, stretched to the strip as it is now, behind a veil of the face's
      // colour: a command is changing it, or its new picture is on its way.
      p.drawImage(Inner, Stale);
      QColor Veil = palette().color(QPalette::Button);
      Veil.setAlpha(150);
      p.fillRect(Inner, Veil);
      return;
    }
    Stale = QImage();
  }
  p.drawImage(Inner.topLeft(), Picture(Inner.size()));
  if (!Sound || !PictureReady() || Count == 0) return;
  p.setClipRect(Inner);
  if (Selected) {
    const double Left = std::floor(ColumnOf(Selected->First));
    const double Right = std::ceil(ColumnOf(Selected->End()));
    const double L = std::max(Left, -1.0), R = std::min(Right, Inner.width() + 1.0);
    if (R > L) {
      p.fillRect(QRectF(Inner.left() + L, Inner.top(), std::max(1.0, R - L), Inner.height()),
                 SelectionTint);
    }
  }
  if (Cursor >= First && Cursor <= First + Count) {
    // The column that holds the cursor's frame, or, zoomed in, the boundary before it.
    const uint64_t W = static_cast<uint64_t>(Inner.width());
    const int Column = Count >= W && Cursor < First + Count
                           ? static_cast<int>(((Cursor - First + 1) * W - 1) / Count)
                           : std::min(Inner.width() - 1, static_cast<int>(ColumnOf(Cursor)));
    p.fillRect(Inner.left() + Column, Inner.top(), Border, Inner.height(), CursorColour);
  }
}

void TWaveform::resizeEvent(QResizeEvent*) {
  // The deepest zoom holds fewer frames on a narrower strip.
  SetView(First, Count);
  emit ViewChanged();
}

void TWaveform::mousePressEvent(QMouseEvent* Event) {
  if (!Sound || Event->button() != Qt::LeftButton || width() <= 0 || FrameTotal == 0) return;
  const double X = Event->position().x();
  if (Event->modifiers() & Qt::ShiftModifier) {
    const uint64_t At = BoundaryAt(X);
    if (!Selected) return MoveCursor(At, true);  // a selection from the cursor
    // Shift+click stretches the selection as editors do: its end farther from the click stays,
    // wherever playback has left the cursor.
    const uint64_t A = Selected->First, B = Selected->End();
    Anchor = (At > A ? At - A : A - At) >= (At > B ? At - B : B - At) ? A : B;
    const uint64_t From = std::min(Anchor, At), To = std::max(Anchor, At);
    Select(To > From ? std::optional<TPassage>(TPassage{From, To - From}) : std::nullopt);
    SetCursorFrame(At);
    emit CursorMoved(Cursor);
    return;
  }
  Dragging = true;
  Dragged = false;
  PressX = X;
  Anchor = BoundaryAt(X);
}

void TWaveform::mouseMoveEvent(QMouseEvent* Event) {
  if (!Dragging) return;
  const double X = Event->position().x();
  if (!Dragged && std::abs(X - PressX) < DragStart) return;
  Dragged = true;
  const uint64_t At = BoundaryAt(X);
  const uint64_t A = std::min(Anchor, At), B = std::max(Anchor, At);
  Select(B > A ? std::optional<TPassage>(TPassage{A, B - A}) : std::nullopt);
  SetCursorFrame(At);
}

void TWaveform::mouseReleaseEvent(QMouseEvent* Event) {
  if (!Dragging || Event->button() != Qt::LeftButton) return;
  Dragging = false;
  if (Dragged) {
    mouseMoveEvent(Event);
    // The cursor at the passage's start, where its playback starts.
    if (Selected) SetCursorFrame(Selected->First);
    emit CursorMoved(Cursor);
    return;
  }
  // A click: the cursor there, and playback from it.
  Select(std::nullopt);
  SetCursorFrame(FrameAt(Event->position().x()));
  emit CursorMoved(Cursor);
  emit FrameClicked(Cursor);
}

void TWaveform::wheelEvent(QWheelEvent* Event) {
  if (!Sound || FrameTotal == 0) return Event->ignore();
  const QPoint Delta = Event->angleDelta();
  const int Notches = Delta.y() != 0 ? Delta.y() : Delta.x();
  if (Notches == 0) return Event->ignore();
  if (Event->modifiers() & Qt::ControlModifier) {
    Zoom(std::pow(2.0, Notches / 240.0), BoundaryAt(Event->position().x()));
  } else {
    // A notch moves a tenth of the view; up and left go back.
    const double By = -Notches / 120.0 * static_cast<double>(Count) / 10;
    const double To = std::max(0.0, static_cast<double>(First) + By);
    SetViewFirst(static_cast<uint64_t>(std::round(To)));
  }
  Event->accept();
}

void TWaveform::keyPressEvent(QKeyEvent* Event) {
  if (!Sound || FrameTotal == 0) return QWidget::keyPressEvent(Event);
  const bool Shift = Event->modifiers() & Qt::ShiftModifier;
  const uint64_t Step = std::max<uint64_t>(1, Count / 20);
  if (Event->matches(QKeySequence::SelectAll)) {
    Select(TPassage{0, FrameTotal});
    return;
  }
  switch (Event->key()) {
    case Qt::Key_Home:
      return MoveCursor(0, Shift);
    case Qt::Key_End:
      return MoveCursor(FrameTotal, Shift);
    case Qt::Key_Left:
      return MoveCursor(Cursor > Step ? Cursor - Step : 0, Shift);
    case Qt::Key_Right:
      return MoveCursor(Cursor + Step, Shift);
    case Qt::Key_Escape:
      return Select(std::nullopt);
    case Qt::Key_Space:
      if (Event->isAutoRepeat()) return;
      emit PlayKey();
      return;
    default:
      return QWidget::keyPressEvent(Event);
  }
}
