#include "sound/Progress.h"

#include <bit>
#include <climits>

namespace {

__extension__ typedef unsigned __int128 u128;  // GCC and Clang on every 64-bit target

int BitLength(u128 v) {
  const auto High = static_cast<uint64_t>(v >> 64);
  return High ? 128 - std::countl_zero(High) : 64 - std::countl_zero(static_cast<uint64_t>(v));
}

// V / 2^Shift rounded to the nearest integer, ties to even.
u128 ShiftRoundingToEven(u128 V, int Shift) {
  if (Shift <= 0) return V;
  const u128 Kept = V >> Shift, Rest = V & ((u128{1} << Shift) - 1), Half = u128{1} << (Shift - 1);
  return Kept + (Rest > Half || (Rest == Half && (Kept & 1)) ? 1 : 0);
}

}  // namespace

// The gauge has always computed Round(N / D x 100) in the 80-bit extended format: N / D rounded
// to a 64-bit significand, that times 100 rounded again, then ties to even. The same three
// roundings done here in integers give its results on every machine, whatever long double is.
int ProgressPercent(uint64_t N, uint64_t D) {
  if (D == 0) return 100;
  if (N == 0) return 0;
  // N / D = M x 2^-S with the significand M in [2^63, 2^64), rounded to nearest, ties to even.
  int S = 63 - (BitLength(N) - BitLength(D));
  if ((u128{N} << S) / D < (u128{1} << 63)) ++S;
  const u128 Scaled = u128{N} << S;
  u128 M = Scaled / D;
  const u128 Rest = Scaled % D;
  if (2 * Rest > D || (2 * Rest == D && (M & 1))) ++M;
  // M x 100 has at most 71 bits; back to a 64-bit significand, rounded the same way.
  const u128 Product = M * 100;
  const int Dropped = BitLength(Product) - 64;
  const u128 P = ShiftRoundingToEven(Product, Dropped);
  // The value is P x 2^(Dropped - S); its nearest integer, ties to even.
  const int Fraction = S - Dropped;
  const u128 Whole = Fraction >= 0 ? ShiftRoundingToEven(P, Fraction) : P << -Fraction;
  return Whole > INT_MAX ? INT_MAX : static_cast<int>(Whole);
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
