// Plays the held sound through the desktop's sound server, straight from memory: the server gets
// the samples as they are held (24-bit ones widened to 32 bits, 64-bit floats narrowed to 32), at
// the sound's own rate and channel count, fed from the server connection's own thread a few
// milliseconds ahead of the output, so that nothing the window does is heard. Where playback is,
// and when it has ended, is taken from the server's clock: the frames its output has played.
#pragma once

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/PulseOutput.h"

struct TSoundData;
class TSoundReader;
struct TPlaybackFormat;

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
  // Holds playback: what the server has been given plays out (a few tens of milliseconds), and
  // then silence, until Resume goes on with the very next frame. Pause returns that frame. Once
  // the passage's last frame has gone to the server nothing is left to go on with: playback
  // ends at once, and Pause returns the passage's end.
  uint64_t Pause();
  void Resume();
  // Ends playback, paused or not.
  void Stop();
  // Whether the passage playing starts again at its end; taken at once, while it plays.
  void SetLoop(bool Loop);
  bool Playing() const { return Reader != nullptr && !Held; }
  bool Paused() const { return Reader != nullptr && Held; }
  // A new sound: a refusal to start the last one no longer holds.
  void Forget() { StartFailed = false; }
  // Readies the server for Sound, so that its first play starts at once: a stream of its format
  // opens and plays silence for a while (IdleMs), as it does after every playback.
  void Prepare(const TSoundData& Sound);

 signals:
  // The frame being heard, some 25 times a second while playing.
  void Position(uint64_t Frame);
  // Playback has ended: as the output plays the passage's last frame (Ended), by Stop or a
  // pause once the last frame has gone to the server, or because the server failed.
  void Stopped(bool Ended);
  // The server's outputs have changed: what can be played may have too.
  void OutputsChanged();

 private:
  // Looks where the output is: tells the frame heard, ends playback once the last one is, and
  // looks again when the next position is due or the last frame will be heard.
  void Tick();
  // Ends playback: what the server holds of the sound (a few tens of milliseconds) plays out and
  // silence follows, until the stream is closed for idleness.
  void Finish(bool Ended);
  // A stream open for Out's format, this one if it is; false when the server would not open it.
  bool Ready(const TPlaybackFormat& Out);
  // What the stream plays: the passage, or silence without one.
  bool Fill(uint8_t* Out, size_t Frames);
  // The frame the output plays now; with the output held.
  uint64_t Heard(uint64_t Played) const;
  void CheckOutputs();

  QMediaDevices* Devices;
  // Declared before the output, which reads it: it goes after the output does.
  std::unique_ptr<TSoundReader> Reader;
  std::unique_ptr<TPulseOutput> Output;
  // The stream open now: a failure told of an older one is not this one's.
  uint64_t Stream = 0;
  // The passage, and where in it playback started.
  uint64_t StartFrame = 0, FirstFrame = 0, EndFrame = 0;
  bool Held = false;
  uint64_t HeldAt = 0;
  uint32_t Rate = 0;
  QTimer Ticker;
  // Closes a stream left playing silence.
  QTimer Idle;
  // From when the server was given the passage's last frame: an output that stops playing must
  // not leave the button at "stop" for ever.
  QElapsedTimer Draining;
  bool StartFailed = false;
  // What the outputs were when last looked at, to tell a change.
  QByteArray OutputsSeen;
  QTimer OutputsWatch;
};
