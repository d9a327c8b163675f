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
  // Plays Sound from Frame on, after stopping what plays. Sound must stay unchanged until
  // playback stops. False when the server would not start it; Refusal then says why, until the
  // sound or the server's outputs change (Forget).
  bool Play(const TSoundData& Sound, uint64_t Frame);
  void Stop();
  bool Playing() const { return Sink != nullptr; }
  // A new sound: a refusal to start the last one no longer holds.
  void Forget() { StartFailed = false; }

 signals:
  // The frame being heard, some 25 times a second while playing.
  void Position(uint64_t Frame);
  // Playback has ended: once the sound's last frame is heard, by Stop, or because the server
  // failed.
  void Stopped();
  // The server's outputs have changed: what can be played may have too.
  void OutputsChanged();

 private:
  void Tick();
  void SinkStateChanged(QAudio::State State);
  // Ends playback; Retire keeps the stream on for a while (see Retired).
  void Finish(bool Retire = false);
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
  uint64_t FirstFrame = 0, EndFrame = 0;
  uint32_t Rate = 0;
  QTimer Ticker;
  // From when the sound's last samples went to the server: they take a moment to be heard.
  QElapsedTimer Draining;
  bool StartFailed = false;
  // What the outputs were when last looked at, to tell a change.
  QByteArray OutputsSeen;
  QTimer OutputsWatch;
};
