#include "sound/Progress.h"

#include <cmath>

int ProgressPercent(uint64_t N, uint64_t D) {
  if (D == 0) return 100;
  // Two separately rounded extended-precision steps, then ties to even (the default mode).
  long double q = static_cast<long double>(N) / static_cast<long double>(D);
  q = q * 100.0L;
  return static_cast<int>(std::nearbyintl(q));
}

TProgressCounter::TProgressCounter(IProgressSink& Sink, uint64_t Denominator)
    : Sink(Sink), Denominator(Denominator), LastPump(TClock::now()) {}

void TProgressCounter::At(uint64_t N) {
  if (N >= NextChange) {
    const int Percent = ProgressPercent(N, Denominator);
    if (Percent != Shown) {
      Shown = Percent;
      Sink.SetProgress(Percent);
    }
    NextChange = Percent >= 100 ? Never : FirstStepAbove(N, Percent);
    Pump();
  } else if (TClock::now() - LastPump >= PumpInterval) {
    Pump();
  }
}

// The smallest step after From whose percentage exceeds Percent. The exact threshold
// (2 Percent + 1) x D / 200 is at most a step or two away from where the rounded
// extended-precision formula changes, so a short walk from it finds the step.
uint64_t TProgressCounter::FirstStepAbove(uint64_t From, int Percent) const {
  const uint64_t Twice = 2 * static_cast<uint64_t>(Percent) + 1;
  const uint64_t Estimate = Denominator / 200 * Twice + ((Denominator % 200) * Twice + 199) / 200;
  uint64_t n = std::max(Estimate, From + 1);
  while (n > From + 1 && ProgressPercent(n - 1, Denominator) > Percent) --n;
  while (ProgressPercent(n, Denominator) <= Percent) ++n;
  return n;
}

void TProgressCounter::Pump() {
  Sink.ProcessMessages();
  LastPump = TClock::now();
}
