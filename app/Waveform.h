// The strip under the designed controls that shows the held sound's waveform.
#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

struct TSoundData;

class TWaveform : public QWidget {
  Q_OBJECT
 public:
  explicit TWaveform(QWidget* Parent = nullptr);

  // The sound to show, or none; it must live, unchanged, until the next call. Redraws.
  void SetSound(const TSoundData* Sound);
  // The frame playback is at, drawn as a cursor; none hides it.
  void SetCursorFrame(std::optional<uint64_t> Frame);

 signals:
  // A click in the strip, at the frame under the pointer.
  void FrameClicked(uint64_t Frame);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  const TSoundData* Sound = nullptr;
  std::optional<uint64_t> Cursor;
};
