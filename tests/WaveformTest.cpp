// The waveform strip on the offscreen platform with a sound large enough to be read on its
// worker: the picture comes, and a new sound, or the strip's end, stops the reading first (the
// sanitizer build sees any read of a sound that has gone).
#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <optional>

#include "app/Waveform.h"
#include "sound/AudioFormat.h"

namespace {

// Stereo 16-bit, 24 MB: loud in its first half, silent in its second.
std::optional<TSoundData> HalfLoud() {
  TSoundData s{2, 44100, 16, TSampleBytes(size_t{24} << 20)};
  const uint64_t Frames = s.Data.size() / 4;
  for (uint64_t f = 0; f < Frames / 2; f += 7) SetSample(f, f % 2, s, f % 3 ? 30000 : -30000);
  return s;
}

// Dark pixels in a half of the strip's picture, the frame left out.
int Ink(const QImage& Shot, bool Left) {
  int Dark = 0;
  const int Half = Shot.width() / 2;
  for (int y = 4; y < Shot.height() - 4; ++y) {
    for (int x = Left ? 4 : Half + 4; x < (Left ? Half - 4 : Shot.width() - 4); ++x) {
      Dark += qGray(Shot.pixel(x, y)) < 96;
    }
  }
  return Dark;
}

}  // namespace

class WaveformTest : public QObject {
  Q_OBJECT
 private slots:
  void aLargeSoundIsDrawnOnceItsWorkerIsDone() {
    auto Sound = HalfLoud();
    TWaveform Strip;
    Strip.resize(300, 80);
    Strip.show();
    Strip.SetSound(&*Sound);
    QTRY_VERIFY_WITH_TIMEOUT(Strip.PictureReady(), 10000);
    const QImage Shot = Strip.grab().toImage();
    // Loud columns are inked from top to bottom; silent ones hold two centre lines.
    QVERIFY(Ink(Shot, true) > 100 * 60);
    QVERIFY(Ink(Shot, false) < 2 * 150);
  }

  // After a reverse the picture is the last one mirrored, without reading the sound again: the
  // same pixels as a picture read afresh from the reversed sound.
  void aReverseMirrorsThePicture() {
    auto Sound = HalfLoud();
    Sound->Data.erase(Sound->Data.end() - (4 * 1000 + 3),
                      Sound->Data.end());  // blocks and frames not whole
    TWaveform Strip;
    Strip.resize(301, 80);
    Strip.show();
    Strip.SetSound(&*Sound);
    QTRY_VERIFY_WITH_TIMEOUT(Strip.PictureReady(), 10000);
    Strip.Hold();
    const uint64_t Frames = Sound->Data.size() / 4;
    for (uint64_t f = 0; f < Frames / 2; ++f) {
      std::swap_ranges(Sound->Data.begin() + f * 4, Sound->Data.begin() + f * 4 + 4,
                       Sound->Data.begin() + (Frames - 1 - f) * 4);
    }
    Strip.SetSound(&*Sound, true);
    QVERIFY(Strip.PictureReady());  // at once: nothing was read
    const QImage Mirrored = Strip.grab().toImage();
    QVERIFY(Ink(Mirrored, false) > 100 * 60);
    Strip.SetSound(&*Sound);
    QTRY_VERIFY_WITH_TIMEOUT(Strip.PictureReady(), 10000);
    QCOMPARE(Strip.grab().toImage(), Mirrored);
  }

  void aNewSoundOrTheEndStopsTheReading() {
    auto Sound = HalfLoud();
    {
      TWaveform Strip;
      Strip.SetSound(&*Sound);
      Strip.SetSound(nullptr);  // as before a command changes the sound
      Sound.reset();            // nothing may read it now
      QVERIFY(Strip.PictureReady());
      Sound = HalfLoud();
      Strip.SetSound(&*Sound);
    }  // the strip goes while its worker reads
    Sound.reset();
    QTest::qWait(50);  // a result posted meanwhile must not arrive anywhere
  }
};

QTEST_MAIN(WaveformTest)
#include "WaveformTest.moc"
