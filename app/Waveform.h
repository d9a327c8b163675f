// The strip under the designed controls that shows the held sound's waveform, its cursor and
// its selected passage, zoomed and scrolled along the sound.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "sound/Passage.h"
#include "sound/Peaks.h"

struct TSoundData;

// The frames in view spread over the columns of device pixels: where a column holds a frame or
// more, the least and greatest sample of its frames, a lane per channel around its centre line,
// in black on white inside a black frame; zoomed in further, each frame as a point, joined to its
// neighbours by lines. The cursor is a red line, the selected passage a tint. A large sound is
// read on a worker thread once the command that changed it has ended, so no command waits for
// the picture; until it is ready the strip shows the sound before the change, greyed.
//
// The keys: Home and End move the cursor to the ends, the arrows by a twentieth of the view,
// with Shift each stretches the selection; Ctrl+A selects all, Escape nothing; Space asks for
// play or stop. The wheel scrolls, Ctrl+wheel zooms around the pointer.
class TWaveform : public QWidget {
  Q_OBJECT
 public:
  explicit TWaveform(QWidget* Parent = nullptr);
  ~TWaveform() override;

  // The sound to show, or none; it must live, unchanged, until the next call. Redraws. Whatever
  // still reads the previous sound has stopped when this returns. Reversed: Sound is the one
  // shown last (or held), played backwards since, so its picture is the last one mirrored
  // rather than read again. A sound of as many frames as the last keeps the view, the cursor
  // and the selection (the window sets those anew); another one is fitted, its cursor at 0.
  void SetSound(const TSoundData* Sound, bool Reversed = false);
  // The sound shown is about to change: from now on nothing reads it, and the strip shows its
  // picture greyed until the next sound's is ready; the picture made so far is kept for a
  // reverse.
  void Hold();

  // Frames of the sound shown (0 without one).
  uint64_t Frames() const { return FrameTotal; }
  uint32_t Rate() const { return SampleRate; }

  // The cursor: the frame playback starts from, and follows. Placed by the window (Follow:
  // as playback moves, when the view pages along with it and no screen reader is told).
  uint64_t CursorFrame() const { return Cursor; }
  void SetCursorFrame(uint64_t Frame, bool Follow = false);
  std::optional<TPassage> Selection() const { return Selected; }
  void SetSelection(std::optional<TPassage> Passage);

  // The frames in view: [ViewFirst, ViewFirst + ViewCount).
  uint64_t ViewFirst() const { return First; }
  uint64_t ViewCount() const { return Count; }
  void SetViewFirst(uint64_t Frame);
  // Zooms in (By above 1) or out around frame At, which stays where it is on the screen; from
  // the whole sound down to a few frames across the strip.
  void Zoom(double By, uint64_t At);
  // Around the cursor when it is in view, else around the middle of the view.
  void ZoomAroundCursor(double By);
  void Fit();

  // Device pixels of the drawing area and where it starts in the widget's own, for the ruler
  // that goes with the strip.
  int InnerWidth() const { return InnerArea().width(); }
  int InnerLeft() const { return InnerArea().left(); }

  // True once the picture of the sound given last is ready (or there is none to make).
  bool PictureReady() const { return !Sound || Summary.has_value(); }

 signals:
  // A click in the strip (no drag), at the frame under the pointer: the cursor is there now.
  void FrameClicked(uint64_t Frame);
  // The user moved the cursor or changed the selection, by key or mouse.
  void CursorMoved(uint64_t Frame);
  void SelectionChanged(std::optional<TPassage> Passage);
  // Space in the strip.
  void PlayKey();
  // The frames in view have changed.
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void StopWorker();
  void Describe();
  // The picture for an inner area of Size device pixels, made again when the size, the view or
  // the summary has changed.
  const QImage& Picture(QSize Size);
  void DrawColumns(QImage& Image);
  void DrawPoints(QImage& Image);
  // The strip inside its frame, in device pixels.
  QRect InnerArea() const;
  // The frame boundary nearest to a point of the widget (logical x), and the frame under it.
  uint64_t BoundaryAt(double X) const;
  uint64_t FrameAt(double X) const;
  // The device column of the inner area a frame boundary falls on (may lie outside it).
  double ColumnOf(uint64_t Frame) const;
  void SetView(uint64_t NewFirst, uint64_t NewCount);
  // The fewest frames the view may hold: a frame some 16 device pixels wide.
  uint64_t FewestInView() const;
  // The user moved the cursor (and with Extend stretched the selection from its anchor).
  void MoveCursor(uint64_t Frame, bool Extend);
  void Select(std::optional<TPassage> Passage);

  const TSoundData* Sound = nullptr;
  const TSoundData* Held = nullptr;  // the sound shown before Hold
  uint64_t FrameTotal = 0;
  uint32_t SampleRate = 0;
  uint64_t First = 0, Count = 0;
  uint64_t Cursor = 0;
  std::optional<TPassage> Selected;
  // The fixed end of a selection made by dragging or with Shift.
  uint64_t Anchor = 0;
  bool Dragging = false, Dragged = false;
  double PressX = 0;
  std::optional<TPeakSummary> Summary;
  // The columns the worker made for the strip's width then, while the window's thread idled.
  std::vector<TPeak> WorkerColumns;
  int WorkerWidth = 0;
  QImage Drawn;
  bool DrawnValid = false;
  // The picture shown when the sound was held, shown greyed until the next one is ready.
  QImage Stale;

  std::thread Worker;
  std::shared_ptr<std::atomic<bool>> StopWork;
  uint64_t Generation = 0;  // of the sound given last; a late worker's result is dropped
};
