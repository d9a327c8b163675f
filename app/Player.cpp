#include "app/Player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>

#include "sound/AudioFormat.h"

namespace {

// Qt 6.4's sink works in periods of 20 ms and divides by the frames in one: below 50 Hz a period
// holds none, and the program would die of a division by zero.
constexpr uint32_t LowestRate = 50;
constexpr int TickMs = 40;
// How often the server's outputs are looked at: Qt 6.4 tells of no change on PulseAudio.
constexpr int OutputsWatchMs = 2000;
// How long the server may take to play out what it holds after the last samples went to it,
// beyond its buffer, before playback is taken as ended anyway: a server that stops playing
// must not leave the button at "stop" for ever.
constexpr qint64 DrainSlackMs = 3000;
// How long a stream plays on in silence once its sound is heard. The server's count of what
// has been heard leaves out the output's own latency until it has played for longer than that
// latency, so the last frames may still be on their way; closed at once, the stream would
// take them back. Outputs with a latency of seconds are rare.
constexpr int RetireMs = 2000;

// How the held samples go to the server: as they are, in their container; 3-byte ones, which Qt
// has no format for, widened to 4 bytes (the sample times 256); 64-bit floats, which Qt's only
// floating-point format is not, rounded to 32 bits.
enum class TFeed { AsHeld, Widened, Narrowed };

struct TOutput {
  QAudioFormat Format;
  TFeed Feed = TFeed::AsHeld;
};

std::optional<TOutput> OutputFor(const TSoundData& Sound) {
  TOutput Out;
  if (Sound.IsFloat()) {
    if (BytesPerSample(Sound) != 4 && BytesPerSample(Sound) != 8) return std::nullopt;
    Out.Format.setSampleFormat(QAudioFormat::Float);
    if (BytesPerSample(Sound) == 8) Out.Feed = TFeed::Narrowed;
  }
  switch (Sound.IsFloat() ? 0 : BytesPerSample(Sound)) {
    case 0:
      break;
    case 1:
      Out.Format.setSampleFormat(QAudioFormat::UInt8);
      break;
    case 2:
      Out.Format.setSampleFormat(QAudioFormat::Int16);
      break;
    case 3:
      Out.Format.setSampleFormat(QAudioFormat::Int32);
      Out.Feed = TFeed::Widened;
      break;
    case 4:
      Out.Format.setSampleFormat(QAudioFormat::Int32);
      break;
    default:
      return std::nullopt;
  }
  if (Sound.SampleRate < LowestRate || Sound.SampleRate > INT_MAX) return std::nullopt;
  Out.Format.setSampleRate(static_cast<int>(Sound.SampleRate));
  Out.Format.setChannelCount(Sound.Channels);
  return Out;
}

}  // namespace

// The held samples from a frame to the end, read by the sink in the event loop's thread, a
// period at a time; 3-byte samples are widened, and 64-bit floats narrowed, as they are read, so
// no copy of the sound is made.
// Silence follows, for as long as the sink reads: a stream that ran dry would make the server
// wait for a full buffer before it plays again, with the sound's last frames in it, and would
// stop its count of what has been heard short of them. Past the end the sound is not read.
class TSoundReader : public QIODevice {
 public:
  TSoundReader(const TSoundData& Sound, uint64_t Frame, TFeed Feed, QObject* Parent)
      : QIODevice(Parent),
        Sound(Sound),
        Feed(Feed),
        Frame(Frame),
        End(FrameCount(Sound)),
        InFrame(FrameSize(Sound)),
        OutFrame(Feed == TFeed::AsHeld ? InFrame : size_t{Sound.Channels} * 4),
        Silence(BytesPerSample(Sound) == 1 && !Sound.IsFloat() ? 0x80 : 0) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }
  // What is left of the sound, and a frame of the silence after it.
  qint64 bytesAvailable() const override {
    return static_cast<qint64>((End - Frame + 1) * OutFrame) + QIODevice::bytesAvailable();
  }
  // Whether the sound's last frame has been read.
  bool AtEnd() const { return Frame >= End; }
  // Bytes read so far, of the sound and of the silence after it.
  uint64_t Given() const { return GivenBytes; }
  size_t FrameBytes() const { return OutFrame; }

 protected:
  qint64 readData(char* Out, qint64 Max) override {
    const uint64_t Room = static_cast<uint64_t>(Max) / OutFrame;
    const uint64_t Frames = std::min<uint64_t>(End - Frame, Room);
    std::memset(Out + Frames * OutFrame, Silence, (Room - Frames) * OutFrame);
    GivenBytes += Room * OutFrame;
    if (Frames == 0) return static_cast<qint64>(Room * OutFrame);
    const uint8_t* In = Sound.Data.data() + Frame * InFrame;
    const uint64_t Samples = Frames * Sound.Channels;
    switch (Feed) {
      case TFeed::AsHeld:
        std::memcpy(Out, In, Frames * InFrame);
        break;
      case TFeed::Widened:
        // Little-endian: a zero byte under the sample's three.
        for (uint64_t i = 0; i < Samples; ++i, In += 3) {
          *Out++ = 0;
          *Out++ = static_cast<char>(In[0]);
          *Out++ = static_cast<char>(In[1]);
          *Out++ = static_cast<char>(In[2]);
        }
        break;
      case TFeed::Narrowed:
        for (uint64_t i = 0; i < Samples; ++i, In += 8, Out += 4) {
          double v;
          std::memcpy(&v, In, 8);
          const float f = static_cast<float>(v);
          std::memcpy(Out, &f, 4);
        }
        break;
    }
    Frame += Frames;
    return static_cast<qint64>(Room * OutFrame);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const TSoundData& Sound;
  const TFeed Feed;
  uint64_t Frame;
  const uint64_t End;
  const size_t InFrame, OutFrame;
  const uint8_t Silence;
  uint64_t GivenBytes = 0;
};

TSoundPlayer::TSoundPlayer(QObject* Parent) : QObject(Parent), Devices(new QMediaDevices(this)) {
  Ticker.setInterval(TickMs);
  connect(&Ticker, &QTimer::timeout, this, &TSoundPlayer::Tick);
  connect(Devices, &QMediaDevices::audioOutputsChanged, this, &TSoundPlayer::CheckOutputs);
  OutputsWatch.setInterval(OutputsWatchMs);
  connect(&OutputsWatch, &QTimer::timeout, this, &TSoundPlayer::CheckOutputs);
  CheckOutputs();
  OutputsWatch.start();
  RetiredTimer.setSingleShot(true);
  RetiredTimer.setInterval(RetireMs);
  connect(&RetiredTimer, &QTimer::timeout, this, &TSoundPlayer::EndRetired);
}

TSoundPlayer::~TSoundPlayer() {
  Stop();
  EndRetired();
}

std::optional<QString> TSoundPlayer::Refusal(const TSoundData* Sound) const {
  const QAudioDevice Output = QMediaDevices::defaultAudioOutput();
  // Qt tells a server without outputs from none at all no better than this.
  if (Output.isNull()) return tr("Нет звукового сервера или устройства вывода");
  if (!Sound || Sound->Channels == 0 || BytesPerSample(*Sound) == 0) return QString();
  if (FrameCount(*Sound) == 0) return tr("В звуке нет ни одного кадра");
  const std::optional<TOutput> Out = OutputFor(*Sound);
  if (!Out || !Output.isFormatSupported(Out->Format)) {
    return tr("Звуковой сервер не принимает этот формат: каналов %1, %2 Гц")
        .arg(Sound->Channels)
        .arg(Sound->SampleRate);
  }
  if (StartFailed) return tr("Звуковой сервер не смог начать воспроизведение");
  return std::nullopt;
}

bool TSoundPlayer::Play(const TSoundData& Sound, uint64_t Frame) {
  Stop();
  EndRetired();
  if (Refusal(&Sound)) return false;
  const TOutput Out = *OutputFor(Sound);
  FirstFrame = std::min(Frame, FrameCount(Sound));
  EndFrame = FrameCount(Sound);
  Rate = Sound.SampleRate;
  Reader = new TSoundReader(Sound, FirstFrame, Out.Feed, this);
  Sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), Out.Format, this);
  Draining.invalidate();
  Sink->start(Reader);
  // A format the server turns down, or a server gone since the outputs were last looked at,
  // fails here at once.
  if (Sink->error() != QAudio::NoError || Sink->state() == QAudio::StoppedState) {
    StartFailed = true;
    Finish();
    return false;
  }
  connect(Sink, &QAudioSink::stateChanged, this, &TSoundPlayer::SinkStateChanged);
  Ticker.start();
  Tick();
  return true;
}

void TSoundPlayer::Stop() {
  if (Playing()) Finish();
}

void TSoundPlayer::Finish(bool Retire) {
  if (!Sink) return;
  Ticker.stop();
  // Stopping reports a state change of its own, which must not end playback a second time.
  disconnect(Sink, nullptr, this, nullptr);
  if (Retire) {
    Retired = Sink;
    RetiredReader = Reader;
    connect(Retired, &QAudioSink::stateChanged, this, [this](QAudio::State State) {
      if (State == QAudio::StoppedState) EndRetired();
    });
    RetiredTimer.start();
  } else {
    Sink->stop();
    // This may run inside the sink's own signal: it goes once that has returned.
    Sink->deleteLater();
    Reader->deleteLater();
  }
  Sink = nullptr;
  Reader = nullptr;
  emit Stopped();
}

void TSoundPlayer::EndRetired() {
  RetiredTimer.stop();
  if (!Retired) return;
  disconnect(Retired, nullptr, this, nullptr);
  Retired->stop();
  Retired->deleteLater();
  RetiredReader->deleteLater();
  Retired = nullptr;
  RetiredReader = nullptr;
}

void TSoundPlayer::SinkStateChanged(QAudio::State State) {
  if (State == QAudio::StoppedState) Finish();  // the server failed or went away
}

void TSoundPlayer::Tick() {
  if (!Sink) return;
  const double Played = static_cast<double>(Sink->processedUSecs()) * Rate / 1e6;
  const uint64_t Heard =
      std::min<uint64_t>(EndFrame, FirstFrame + static_cast<uint64_t>(std::max(0.0, Played)));
  emit Position(Heard);
  // Every sample has gone to the server: playback ends once they are heard.
  if (!Draining.isValid() && Reader->AtEnd()) Draining.start();
  if (!Draining.isValid()) return;
  // The server's count of what has been heard may run ahead of what it has taken; it has taken
  // at least what was given it beyond what its buffer can still hold.
  const uint64_t Held =
      static_cast<uint64_t>(std::max<qsizetype>(0, Sink->bufferSize() - Sink->bytesFree()));
  const uint64_t Taken = Reader->Given() - std::min(Reader->Given(), Held);
  if (Heard >= EndFrame && Taken >= (EndFrame - FirstFrame) * Reader->FrameBytes())
    return Finish(true);
  const qint64 BufferMs = Sink->format().durationForBytes(static_cast<qint32>(
                              std::min<qsizetype>(Sink->bufferSize(), INT_MAX))) /
                          1000;
  if (Draining.elapsed() > BufferMs + DrainSlackMs) Finish();
}

void TSoundPlayer::CheckOutputs() {
  QByteArray Seen = QMediaDevices::defaultAudioOutput().id();
  for (const QAudioDevice& Output : QMediaDevices::audioOutputs()) Seen += '\n' + Output.id();
  if (Seen == OutputsSeen) return;
  const bool First = OutputsSeen.isNull();
  OutputsSeen = Seen.isNull() ? QByteArray("") : Seen;
  StartFailed = false;
  if (!First) emit OutputsChanged();
}
