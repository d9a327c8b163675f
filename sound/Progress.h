// Progress for long loops: the gauge percentage Round(N / D x 100) of the loop's step N out of
// D, and the event pump that keeps the window live while the loop runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

// What a long loop needs from whoever shows it: the window, or the batch program's terminal.
class IProgressSink {
 public:
  virtual void SetProgress(int Percent) = 0;
  // The pump may raise Stopped (sound/Errors.h) when the user stops the work: a loop that calls
  // it holds what it makes in objects that free themselves, and changes what it was given only
  // once its result is complete (or undoes what it did in place before the error goes on).
  virtual void ProcessMessages() = 0;
  // Samples the loop had to clip to fit the sound's format, for whoever tells the user.
  virtual void Clipped(uint64_t Samples) { (void)Samples; }

 protected:
  ~IProgressSink() = default;
};

// Round(N / D x 100) with each step in extended precision and ties to even, as the gauge has
// always shown it (59 / 200 gives 29, where double precision would give 30). D = 0 is a loop
// with nothing left to do: 100.
int ProgressPercent(uint64_t N, uint64_t D);

// Drives one loop's progress at almost no cost per step: the percentage is evaluated only at
// the steps where it changes (worked out in advance), the sink hears only of changes, and the
// pump runs at those steps and at least every PumpInterval between them.
class TProgressCounter {
 public:
  static constexpr std::chrono::milliseconds PumpInterval{25};

  TProgressCounter(IProgressSink& Sink, uint64_t Denominator);

  // The next step at which At must be called for the percentage to be shown in time.
  uint64_t Next() const { return NextChange; }

  // Step N (counted toward the denominator, never decreasing) is done.
  void At(uint64_t N);

  // Runs Body(Begin', End') over [Begin, End) in chunks of at most MaxChunk steps, reporting
  // step Offset + i after each chunk that ends at step i, so the gauge moves exactly where a
  // step-by-step loop would move it and the pump never waits longer than one chunk.
  template <class TBody>
  void Loop(uint64_t Begin, uint64_t End, uint64_t Offset, uint64_t MaxChunk, TBody&& Body) {
    for (uint64_t i = Begin; i < End;) {
      uint64_t Stop = End;
      if (NextChange != Never && NextChange >= Offset) {
        Stop = std::min(Stop, std::max(NextChange - Offset, i) + 1);
      }
      Stop = std::min(Stop, i + MaxChunk);
      Body(i, Stop);
      At(Offset + Stop - 1);
      i = Stop;
    }
  }

 private:
  using TClock = std::chrono::steady_clock;
  static constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();

  uint64_t FirstStepAbove(uint64_t From, int Percent) const;
  void Pump();

  IProgressSink& Sink;
  uint64_t Denominator;
  int Shown = -1;
  uint64_t NextChange = 0;
  TClock::time_point LastPump;
};
