// The strip under the designed controls that shows the held sound's waveform.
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

#include "sound/Peaks.h"

struct TSoundData;

// Per column of device pixels the least and greatest sample of the column's frames, a lane per
// channel around its centre line, in black on white inside a black frame, with the playback
// cursor over it. A large sound is read on a worker thread once the command that changed it has
// ended, so no command waits for the picture; the strip is empty until the picture is ready.
class TWaveform : public QWidget {
  Q_OBJECT
 public:
  explicit TWaveform(QWidget* Parent = nullptr);
  ~TWaveform() override;

  // The sound to show, or none; it must live, unchanged, until the next call. Redraws. Whatever
  // still reads the previous sound has stopped when this returns. Reversed: Sound is the one
  // shown last (or held), played backwards since, so its picture is the last one mirrored
  // rather than read again.
  void SetSound(const TSoundData* Sound, bool Reversed = false);
  // The sound shown is about to change: from now on nothing reads it and the strip is empty
  // until SetSound, but the picture made so far is kept for a reverse.
  void Hold();
  // The frame playback is at, drawn as a cursor; none hides it.
  void SetCursorFrame(std::optional<uint64_t> Frame);

  // True once the picture of the sound given last is ready (or there is none to make).
  bool PictureReady() const { return !Sound || Summary.has_value(); }

 signals:
  // A click in the strip, at the frame under the pointer.
  void FrameClicked(uint64_t Frame);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  void StopWorker();
  void Describe();
  // The picture for an inner area of Size device pixels, made again when the size or the
  // summary has changed.
  const QImage& Picture(QSize Size);
  // The strip inside its frame, in device pixels.
  QRect InnerArea() const;

  const TSoundData* Sound = nullptr;
  const TSoundData* Held = nullptr;  // the sound shown before Hold
  std::optional<uint64_t> Cursor;
  std::optional<TPeakSummary> Summary;
  // The columns the worker made for the strip's width then, while the window's thread idled.
  std::vector<TPeak> WorkerColumns;
  int WorkerWidth = 0;
  QImage Drawn;
  bool DrawnValid = false;

  std::thread Worker;
  std::shared_ptr<std::atomic<bool>> StopWork;
  uint64_t Generation = 0;  // of the sound given last; a late worker's result is dropped
};
