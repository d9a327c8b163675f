// The strip's drawing at every zoom of a large sound: a sound of SIZE_MB (1000 by default)
// made in memory, a strip 1280 pixels wide at twice the scale (2560 device columns), and for
// each zoom from the whole sound down to the deepest (halving the frames in view each time) the
// time of a paint that draws the picture anew, at RUNS places along the sound; prints the
// slowest of each zoom beside the bound of a frame at 60 Hz, 16 ms.
//   zoom_bench [RUNS] [SIZE_MB]
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/Waveform.h"
#include "sound/AudioFormat.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t Bytes = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000) * size_t{1000000};
  int Argc = 1;
  QApplication App(Argc, argv);
  // Stereo 16-bit noise that swells and fades, so every column has ink of its own height.
  TSoundData Sound{2, 44100, 16, TSampleBytes::Unfilled(Bytes / 4 * 4)};
  std::mt19937 Random(5);
  auto* Samples = reinterpret_cast<int16_t*>(Sound.Data.data());
  for (size_t i = 0, n = Sound.Data.size() / 2; i < n; ++i) {
    Samples[i] =
        static_cast<int16_t>(static_cast<int32_t>(Random() % 60000) - 30000) >> (i / 3000000 % 4);
  }
  TWaveform Strip;
  Strip.resize(1280, 200);
  Strip.show();
  QElapsedTimer Made;
  Made.start();
  Strip.SetSound(&Sound);
  while (!Strip.PictureReady()) QTest::qWait(5);
  std::printf("summary of %zu MB: %lld ms\n", Sound.Data.size() / 1000000,
              static_cast<long long>(Made.elapsed()));
  const uint64_t Frames = Strip.Frames();
  double Slowest = 0;
  for (int Level = 0;; ++Level) {
    double Worst = 0;
    for (int r = 0; r < Runs; ++r) {
      const uint64_t At = Frames / 2 + (Random() % Frames) / 3;
      Strip.SetViewFirst(At > Strip.ViewCount() / 2 ? At - Strip.ViewCount() / 2 : 0);
      QPixmap Into(Strip.size() * 2);
      Into.setDevicePixelRatio(2);
      QElapsedTimer Paint;
      Paint.start();
      Strip.render(&Into);
      Worst = std::max(Worst, Paint.nsecsElapsed() / 1e6);
    }
    std::printf("zoom %2d: %12llu frames in view: %6.2f ms (bound 16 ms)\n", Level,
                static_cast<unsigned long long>(Strip.ViewCount()), Worst);
    std::fflush(stdout);
    Slowest = std::max(Slowest, Worst);
    const uint64_t Before = Strip.ViewCount();
    Strip.ZoomAroundCursor(2);
    if (Strip.ViewCount() == Before) break;
  }
  std::printf("slowest zoom: %.2f ms, bound 16 ms: %s\n", Slowest,
              Slowest <= 16 ? "met" : "MISSED");
  Strip.SetSound(nullptr);
  return Slowest <= 16 ? 0 : 1;
}
