// Plays the held sound through the desktop's sound server, straight from memory: the server gets
// the samples as they are held (24-bit ones widened to 32 bits, 64-bit floats narrowed to 32), at
// the sound's own rate and channel count, fed from the event loop a period at a time. Silence
// follows the last frame until the server has played it, and a while beyond.
#pragma once

#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

struct TSoundData;
class TSoundReader;

class TSoundPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TSoundPlayer(QObject* Parent = nullptr);
  ~TSoundPlayer() override;

  // Why Sound cannot be played now, in the window's language; nothing when it can. Without a
  // sound, or with one of no frames, the reason is empty: there is nothing to play.
  std::optional<QString> Refusal(const TSoundData* Sound) const;
  // Plays Sound's frames [First, End) from Start on (within them), after stopping what plays;
  // with Loop the passage starts again at First, seamlessly, each time it ends. Sound must stay
  // unchanged until playback stops. False when the server would not start it; Refusal then says
  // why, until the sound or the server's outputs change (Forget).
  bool Play(const TSoundData& Sound, uint64_t Start, uint64_t First, uint64_t End,
            bool Loop = false);
  // From Frame to the end of the sound.
  bool Play(const TSoundData& Sound, uint64_t Frame) { return Play(Sound, Frame, 0, ~uint64_t{0}); }
  // Holds playback: what the server has been given plays out, and then silence, until Resume
  // goes on with the very next frame. Pause returns that frame.
  uint64_t Pause();
  void Resume();
  // Ends playback, paused or not.
  void Stop();
  // Whether the passage playing starts again at its end; taken at once, while it plays.
  void SetLoop(bool Loop);
  bool Playing() const { return Sink != nullptr && !Held; }
  bool Paused() const { return Sink != nullptr && Held; }
  // A new sound: a refusal to start the last one no longer holds.
  void Forget() { StartFailed = false; }

 signals:
  // The frame being heard, some 25 times a second while playing.
  void Position(uint64_t Frame);
  // Playback has ended: once the passage's last frame is heard (Ended), by Stop, or because the
  // server failed.
  void Stopped(bool Ended);
  // The server's outputs have changed: what can be played may have too.
  void OutputsChanged();

 private:
  void Tick();
  void SinkStateChanged(QAudio::State State);
  // Ends playback; Retire keeps the stream on for a while (see Retired).
  void Finish(bool Retire = false);
  // Frames the server has played, of the sound and of silence; the frame heard now.
  uint64_t Played() const;
  uint64_t Heard() const;
  void EndRetired();
  void CheckOutputs();

  QMediaDevices* Devices;
  QAudioSink* Sink = nullptr;
  TSoundReader* Reader = nullptr;
  // A stream whose sound has been heard, still playing silence: the server holds what it has
  // taken ahead of the output, and a stream closed at once loses it. It ends after a while, or
  // when the next playback starts.
  QAudioSink* Retired = nullptr;
  TSoundReader* RetiredReader = nullptr;
  QTimer RetiredTimer;
  // The passage, and where in it playback started.
  uint64_t StartFrame = 0, FirstFrame = 0, EndFrame = 0;
  bool Held = false;
  uint64_t HeldAt = 0;
  uint32_t Rate = 0;
  QTimer Ticker;
  // From when the sound's last samples went to the server: they take a moment to be heard.
  QElapsedTimer Draining;
  bool StartFailed = false;
  // What the outputs were when last looked at, to tell a change.
  QByteArray OutputsSeen;
  QTimer OutputsWatch;
};
