#include "app/Player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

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

// The held samples of a passage from a frame on, read by the sink in the event loop's thread, a
// period at a time; 3-byte samples are widened, and 64-bit floats narrowed, as they are read, so
// no copy of the sound is made.
// A looping passage goes on at its first frame within the same read, so its turns meet without a
// gap. Silence follows the end, for as long as the sink reads: a stream that ran dry would make
// the server wait for a full buffer before it plays again, with the sound's last frames in it,
// and would stop its count of what has been heard short of them. Past the end the sound is not
// read. Held, it gives silence too, and goes on with the very next frame once let go: the
// stream flows on, so the server never takes back what it was given, as it does from a stream
// it corks (and then plays a few milliseconds twice, or drops them, at the sink).
class TSoundReader : public QIODevice {
 public:
  TSoundReader(const TSoundData& Sound, uint64_t Start, uint64_t First, uint64_t End, bool Loop,
               TFeed Feed, QObject* Parent)
      : QIODevice(Parent),
        Sound(Sound),
        Feed(Feed),
        Frame(Start),
        First(First),
        End(End),
        InFrame(FrameSize(Sound)),
        OutFrame(Feed == TFeed::AsHeld ? InFrame : size_t{Sound.Channels} * 4),
        Silence(BytesPerSample(Sound) == 1 && !Sound.IsFloat() ? 0x80 : 0),
        Loop(Loop) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }
  // What is left of the passage (a second's worth when it loops), and a frame of the silence
  // after it.
  qint64 bytesAvailable() const override {
    const uint64_t Left = Loop ? std::max<uint64_t>(Sound.SampleRate, End - Frame) : End - Frame;
    return static_cast<qint64>((Left + 1) * OutFrame) + QIODevice::bytesAvailable();
  }
  // Whether the passage's last frame has been read and no turn follows.
  bool AtEnd() const { return Frame >= End && !(Loop && End > First); }
  void SetLoop(bool On) { Loop = On; }
  // Holds the sound back (silence from the next read on) or lets it go on.
  void Hold(bool On) {
    if (On == Holding) return;
    Holding = On;
    if (On)
      HoldFrom = GivenFrames();
    else
      Holds.push_back({HoldFrom, GivenFrames()});
  }
  // The frame the next read starts with.
  uint64_t Next() const { return Frame >= End && Loop && End > First ? First : Frame; }
  // Of the first Frames frames read, those of the sound: the silence of the holds left out.
  uint64_t SoundIn(uint64_t Frames) const {
    uint64_t Silent = 0;
    for (const auto& [From, To] : Holds) Silent += std::min(Frames, To) - std::min(Frames, From);
    if (Holding) Silent += Frames - std::min(Frames, HoldFrom);
    return Frames - Silent;
  }
  // Frames read (of the sound and of silence) when the passage's last frame was, once it has
  // been read and no turn follows.
  std::optional<uint64_t> EndedAt() const { return EndRead; }
  // Bytes read so far, of the sound and of the silence after it; frames of the sound read so
  // far, every turn counted.
  uint64_t Given() const { return GivenBytes; }
  uint64_t SoundGiven() const { return SoundFrames; }
  size_t FrameBytes() const { return OutFrame; }

 protected:
  qint64 readData(char* Out, qint64 Max) override {
    const uint64_t Room = static_cast<uint64_t>(Max) / OutFrame;
    uint64_t Done = 0;
    while (Done < Room && !Holding) {
      if (Frame >= End) {
        if (!Loop || End <= First) break;
        Frame = First;
      }
      const uint64_t Frames = std::min<uint64_t>(End - Frame, Room - Done);
      Copy(Out + Done * OutFrame, Frames);
      Frame += Frames;
      Done += Frames;
      SoundFrames += Frames;
    }
    std::memset(Out + Done * OutFrame, Silence, (Room - Done) * OutFrame);
    // A loop switched on after the end goes on with another turn.
    if (!AtEnd())
      EndRead.reset();
    else if (!EndRead)
      EndRead = GivenFrames() + Done;
    GivenBytes += Room * OutFrame;
    return static_cast<qint64>(Room * OutFrame);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void Copy(char* Out, uint64_t Frames) const {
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
  }

  const TSoundData& Sound;
  const TFeed Feed;
  uint64_t Frame;
  const uint64_t First, End;
  const size_t InFrame, OutFrame;
  const uint8_t Silence;
  bool Loop;
  uint64_t GivenBytes = 0, SoundFrames = 0;
  uint64_t GivenFrames() const { return GivenBytes / OutFrame; }
  bool Holding = false;
  uint64_t HoldFrom = 0;
  // The holds let go, as frames read: [from, to).
  std::vector<std::pair<uint64_t, uint64_t>> Holds;
  std::optional<uint64_t> EndRead;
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

bool TSoundPlayer::Play(const TSoundData& Sound, uint64_t Start, uint64_t First, uint64_t End,
                        bool Loop) {
  Stop();
  EndRetired();
  if (Refusal(&Sound)) return false;
  const TOutput Out = *OutputFor(Sound);
  EndFrame = std::min(End, FrameCount(Sound));
  FirstFrame = std::min(First, EndFrame);
  StartFrame = std::clamp(Start, FirstFrame, EndFrame);
  Rate = Sound.SampleRate;
  Held = false;
  Reader = new TSoundReader(Sound, StartFrame, FirstFrame, EndFrame, Loop, Out.Feed, this);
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
  if (Sink) Finish();
}

uint64_t TSoundPlayer::Pause() {
  if (!Playing()) return Sink ? HeldAt : StartFrame;
  Ticker.stop();
  // What the server has been given still plays, a fraction of a second; the place is where
  // the sound stops.
  Reader->Hold(true);
  Held = true;
  HeldAt = Reader->AtEnd() ? EndFrame : Reader->Next();
  emit Position(HeldAt);
  return HeldAt;
}

void TSoundPlayer::Resume() {
  if (!Paused()) return;
  Held = false;
  Reader->Hold(false);
  // The time paused is no time spent draining.
  if (Draining.isValid()) Draining.restart();
  Ticker.start();
  Tick();
}

void TSoundPlayer::SetLoop(bool Loop) {
  if (Reader) Reader->SetLoop(Loop);
}

uint64_t TSoundPlayer::Played() const {
  const double Frames = static_cast<double>(Sink->processedUSecs()) * Rate / 1e6;
  return static_cast<uint64_t>(std::max(0.0, Frames));
}

uint64_t TSoundPlayer::Heard() const {
  const uint64_t P = Reader->SoundIn(Played());
  const uint64_t Length = EndFrame - FirstFrame;
  if (Length == 0 || (Reader->AtEnd() && P >= Reader->SoundGiven())) return EndFrame;
  // Counted from the passage's first frame, every turn but the last one left out.
  return FirstFrame + (StartFrame - FirstFrame + P) % Length;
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
  Held = false;
  emit Stopped(Retire);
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
  if (!Sink || Held) return;
  const uint64_t P = Played();
  emit Position(Heard());
  // Every sample has gone to the server: playback ends once they are heard.
  if (!Draining.isValid() && Reader->AtEnd()) Draining.start();
  if (!Draining.isValid()) return;
  // The server's count of what has been heard may run ahead of what it has taken; it has taken
  // at least what was given it beyond what its buffer can still hold.
  const uint64_t Held =
      static_cast<uint64_t>(std::max<qsizetype>(0, Sink->bufferSize() - Sink->bytesFree()));
  const uint64_t Taken = Reader->Given() - std::min(Reader->Given(), Held);
  const uint64_t EndedAt = Reader->EndedAt().value_or(Reader->Given() / Reader->FrameBytes());
  if (P >= EndedAt && Taken >= EndedAt * Reader->FrameBytes()) return Finish(true);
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
