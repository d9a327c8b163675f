// One playback stream at a time at the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service), fed from the connection's own thread: nothing the window's thread does is
// ever heard. The stream keeps a short buffer ahead of the output, so a play starts, and a stop
// is heard, within a few tens of milliseconds, and its clock is the server's: how far the output
// has played, counted from the stream's first frame. A stream may be left open between plays
// (it plays silence then), so that the next play need not wait for the output to take a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

class TPulseOutput {
 public:
  enum class TSample { U8, S16, S32, F32 };
  struct TFormat {
    TSample Sample = TSample::S16;
    uint32_t Rate = 0;
    uint32_t Channels = 0;
  };
  // Writes Frames frames at Out, or returns false for silence there. It runs in the
  // connection's thread, with the connection held (see TLock), so it must not wait for anything.
  using TFill = std::function<bool(uint8_t* Out, size_t Frames)>;
  // The stream or the server has failed; runs in the connection's thread.
  using TFailed = std::function<void()>;

  // Connects at once, so the first play need not wait for it.
  TPulseOutput();
  ~TPulseOutput();
  TPulseOutput(const TPulseOutput&) = delete;
  TPulseOutput& operator=(const TPulseOutput&) = delete;

  // Opens a stream to the server's default output, ending the one open; false when there is no
  // server or it turns the format down. Fill is asked for frames from then on.
  bool Open(const TFormat& Format, TFill Fill, TFailed Failed);
  // Ends the stream at once: what the output has not played yet is not heard.
  void Close();
  // The stream's format, while one is open.
  std::optional<TFormat> Format() const;
  // Frames of the stream the output has played by now, by the server's clock: the frames the
  // server has read less those its output still holds (its latency), and the time since it
  // told them while it plays; 0 before it has told them. Asks it for them anew. With the
  // connection held.
  uint64_t Played();
  // Frames the stream has been given so far. With the connection held.
  uint64_t Written() const { return WrittenFrames; }

  // Holds the connection's thread off (it fills nothing meanwhile): what Fill reads may be
  // changed under it. Held briefly; recursive.
  class TLock {
   public:
    explicit TLock(const TPulseOutput& Output);
    ~TLock();
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

   private:
    pa_threaded_mainloop* Loop;
  };

 private:
  static void ContextState(pa_context* Context, void* Self);
  static void StreamState(pa_stream* Stream, void* Self);
  static void StreamWrite(pa_stream* Stream, size_t Bytes, void* Self);
  // A connection that is ready, made anew when the last one failed; with the loop locked.
  bool Connected();
  void Connect();
  void Disconnect();
  void EndStream();

  pa_threaded_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
  pa_stream* Stream = nullptr;
  TFill Fill;
  TFailed Failed;
  TFormat Current;
  size_t FrameBytes = 0;
  uint8_t Silence = 0;
  uint64_t WrittenFrames = 0;
  // The clock never runs back.
  uint64_t LastPlayed = 0;
  // Whether the connection's thread has asked for its priority yet.
  bool Raised = false;
};
