#include "app/Player.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "sound/AudioFormat.h"

namespace {

// Qt's check of the formats the server takes, which the refusals rest on, works in periods of
// 20 ms and divides by the frames in one: below 50 Hz a period holds none.
constexpr uint32_t LowestRate = 50;
// How often the position is told while playing.
constexpr int TickMs = 40;
// How often the server's outputs are looked at: Qt 6.4 tells of no change on PulseAudio.
constexpr int OutputsWatchMs = 2000;
// How long the output may take to play the last frame after it went to the server, beyond its
// short buffer, before playback is taken as ended anyway: an output that stops playing (a
// suspended sink) must not leave the button at "stop" for ever.
constexpr qint64 DrainSlackMs = 3000;
// How long a stream plays silence after playback, or after a sound was readied, before it
// closes: a play within that time starts at once, and a server that has no stream left can
// let its output sleep.
constexpr int IdleMs = 60'000;

// How the held samples go to the server: as they are, in their container; 3-byte ones widened
// to 4 bytes (the sample times 256), so that a 32-bit output gets them exactly; 64-bit floats,
// which the server has no format for, rounded to 32 bits.
enum class TFeed { AsHeld, Widened, Narrowed };

}  // namespace

struct TPlaybackFormat {
  // For Qt's check of what the server's default output takes.
  QAudioFormat Format;
  TPulseOutput::TFormat Stream;
  TFeed Feed = TFeed::AsHeld;
};

namespace {

std::optional<TPlaybackFormat> OutputFor(const TSoundData& Sound) {
  TPlaybackFormat Out;
  using TSample = TPulseOutput::TSample;
  if (Sound.IsFloat()) {
    if (BytesPerSample(Sound) != 4 && BytesPerSample(Sound) != 8) return std::nullopt;
    Out.Format.setSampleFormat(QAudioFormat::Float);
    Out.Stream.Sample = TSample::F32;
    if (BytesPerSample(Sound) == 8) Out.Feed = TFeed::Narrowed;
  }
  switch (Sound.IsFloat() ? 0 : BytesPerSample(Sound)) {
    case 0:
      break;
    case 1:
      Out.Format.setSampleFormat(QAudioFormat::UInt8);
      Out.Stream.Sample = TSample::U8;
      break;
    case 2:
      Out.Format.setSampleFormat(QAudioFormat::Int16);
      Out.Stream.Sample = TSample::S16;
      break;
    case 3:
      Out.Format.setSampleFormat(QAudioFormat::Int32);
      Out.Stream.Sample = TSample::S32;
      Out.Feed = TFeed::Widened;
      break;
    case 4:
      Out.Format.setSampleFormat(QAudioFormat::Int32);
      Out.Stream.Sample = TSample::S32;
      break;
    default:
      return std::nullopt;
  }
  if (Sound.SampleRate < LowestRate || Sound.SampleRate > INT_MAX) return std::nullopt;
  Out.Format.setSampleRate(static_cast<int>(Sound.SampleRate));
  Out.Format.setChannelCount(Sound.Channels);
  Out.Stream.Rate = Sound.SampleRate;
  Out.Stream.Channels = Sound.Channels;
  return Out;
}

}  // namespace

// The held samples of a passage from a frame on, read in the server connection's thread as the
// output asks for them; 3-byte samples are widened, and 64-bit floats narrowed, as they are read,
// so no copy of the sound is made. The window's thread changes it (hold, loop) only with the
// output held.
// A looping passage goes on at its first frame within the same read, so its turns meet without a
// gap. Silence follows the end, for as long as the stream is open: a stream that ran dry would
// make the server wait for a full buffer before it plays again. Past the end the sound is not
// read. Held, it gives silence too, and goes on with the very next frame once let go: the
// stream flows on, so the server never takes back what it was given, as it does from a stream
// it corks (and then plays a few milliseconds twice, or drops them, at the sink).
class TSoundReader {
 public:
  // Base: the frames the stream had been given before this passage.
  TSoundReader(const TSoundData& Sound, uint64_t Start, uint64_t First, uint64_t End, bool Loop,
               TFeed Feed, uint64_t Base)
      : Sound(Sound),
        Feed(Feed),
        Frame(Start),
        First(First),
        End(End),
        InFrame(FrameSize(Sound)),
        OutFrame(Feed == TFeed::AsHeld ? InFrame : size_t{Sound.Channels} * 4),
        Silence(BytesPerSample(Sound) == 1 && !Sound.IsFloat() ? 0x80 : 0),
        Loop(Loop),
        Base(Base),
        Given(Base) {}

  // Whether the passage's last frame has been read and no turn follows.
  bool AtEnd() const { return Frame >= End && !(Loop && End > First); }
  void SetLoop(bool On) { Loop = On; }
  // Holds the sound back (silence from the next read on) or lets it go on.
  void Hold(bool On) {
    if (On == Holding) return;
    Holding = On;
    if (On)
      HoldFrom = Given;
    else
      Holds.push_back({HoldFrom, Given});
  }
  // The frame the next read starts with.
  uint64_t Next() const { return Frame >= End && Loop && End > First ? First : Frame; }
  // Of the stream's first Frames frames, those of the sound: the silence before the passage and
  // of the holds left out.
  uint64_t SoundIn(uint64_t Frames) const {
    uint64_t Silent = std::min(Frames, Base);
    for (const auto& [From, To] : Holds) Silent += std::min(Frames, To) - std::min(Frames, From);
    if (Holding) Silent += Frames - std::min(Frames, HoldFrom);
    return Frames - Silent;
  }
  // The stream's frames (of the sound and of silence) when the passage's last frame was read,
  // once it has been and no turn follows.
  std::optional<uint64_t> EndedAt() const { return EndRead; }
  // Frames of the sound read so far, every turn counted.
  uint64_t SoundGiven() const { return SoundFrames; }

  void Read(uint8_t* Out, uint64_t Room) {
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
      EndRead = Given + Done;
    Given += Room;
  }

 private:
  void Copy(uint8_t* Out, uint64_t Frames) const {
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
          *Out++ = In[0];
          *Out++ = In[1];
          *Out++ = In[2];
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
  const uint64_t Base;
  // The stream's frames so far, of the sound and of silence; of the sound alone.
  uint64_t Given, SoundFrames = 0;
  bool Holding = false;
  uint64_t HoldFrom = 0;
  // The holds let go, as frames read: [from, to).
  std::vector<std::pair<uint64_t, uint64_t>> Holds;
  std::optional<uint64_t> EndRead;
};

TSoundPlayer::TSoundPlayer(QObject* Parent)
    : QObject(Parent), Devices(new QMediaDevices(this)), Output(std::make_unique<TPulseOutput>()) {
  Ticker.setSingleShot(true);
  // The end is looked for at the moment it is due: a coarse timer would be up to 5% late.
  Ticker.setTimerType(Qt::PreciseTimer);
  connect(&Ticker, &QTimer::timeout, this, &TSoundPlayer::Tick);
  connect(Devices, &QMediaDevices::audioOutputsChanged, this, &TSoundPlayer::CheckOutputs);
  OutputsWatch.setInterval(OutputsWatchMs);
  connect(&OutputsWatch, &QTimer::timeout, this, &TSoundPlayer::CheckOutputs);
  CheckOutputs();
  OutputsWatch.start();
  Idle.setSingleShot(true);
  Idle.setInterval(IdleMs);
  connect(&Idle, &QTimer::timeout, this, [this] {
    if (!Reader) Output->Close();
  });
}

TSoundPlayer::~TSoundPlayer() {
  Stop();
}

std::optional<QString> TSoundPlayer::Refusal(const TSoundData* Sound) const {
  const QAudioDevice Output = QMediaDevices::defaultAudioOutput();
  // Qt tells a server without outputs from none at all no better than this.
  if (Output.isNull()) return tr("Нет звукового сервера или устройства вывода");
  if (!Sound || Sound->Channels == 0 || BytesPerSample(*Sound) == 0) return QString();
  if (FrameCount(*Sound) == 0) return tr("В звуке нет ни одного кадра");
  const std::optional<TPlaybackFormat> Out = OutputFor(*Sound);
  if (!Out || !Output.isFormatSupported(Out->Format)) {
    return tr("Звуковой сервер не принимает этот формат: каналов %1, %2 Гц")
        .arg(Sound->Channels)
        .arg(Sound->SampleRate);
  }
  if (StartFailed) return tr("Звуковой сервер не смог начать воспроизведение");
  return std::nullopt;
}

bool TSoundPlayer::Ready(const TPlaybackFormat& Out) {
  const auto Open = Output->Format();
  if (Open && Open->Sample == Out.Stream.Sample && Open->Rate == Out.Stream.Rate &&
      Open->Channels == Out.Stream.Channels)
    return true;
  const uint64_t This = ++Stream;
  // Told in the connection's thread; playback ends in the window's.
  const auto Failed = [this, This] {
    QMetaObject::invokeMethod(
        this,
        [this, This] {
          if (This != Stream) return;
          Finish(false);
          Output->Close();
        },
        Qt::QueuedConnection);
  };
  return Output->Open(
      Out.Stream, [this](uint8_t* To, size_t Frames) { return Fill(To, Frames); }, Failed);
}

bool TSoundPlayer::Fill(uint8_t* To, size_t Frames) {
  if (!Reader) return false;
  Reader->Read(To, Frames);
  return true;
}

void TSoundPlayer::Prepare(const TSoundData& Sound) {
  if (Reader || Refusal(&Sound)) return;
  if (Ready(*OutputFor(Sound))) Idle.start();
}

bool TSoundPlayer::Play(const TSoundData& Sound, uint64_t Start, uint64_t First, uint64_t End,
                        bool Loop) {
  Stop();
  if (Refusal(&Sound)) return false;
  const TPlaybackFormat Out = *OutputFor(Sound);
  // A format the server turns down, or a server gone since the outputs were last looked at,
  // fails here at once.
  if (!Ready(Out)) {
    StartFailed = true;
    return false;
  }
  Idle.stop();
  EndFrame = std::min(End, FrameCount(Sound));
  FirstFrame = std::min(First, EndFrame);
  StartFrame = std::clamp(Start, FirstFrame, EndFrame);
  Rate = Sound.SampleRate;
  Held = false;
  Draining.invalidate();
  {
    // The passage follows what the stream has been given: the silence it holds plays first, a
    // few tens of milliseconds.
    const TPulseOutput::TLock Holding(*Output);
    Reader = std::make_unique<TSoundReader>(Sound, StartFrame, FirstFrame, EndFrame, Loop, Out.Feed,
                                            Output->Written());
  }
  Tick();
  return true;
}

void TSoundPlayer::Stop() {
  if (Reader) Finish(false);
}

uint64_t TSoundPlayer::Pause() {
  if (!Playing()) return Reader ? HeldAt : StartFrame;
  Ticker.stop();
  bool Ended;
  {
    const TPulseOutput::TLock Holding(*Output);
    // What the server has been given still plays, a few tens of milliseconds; the place is
    // where the sound stops.
    Ended = Reader->AtEnd();
    Reader->Hold(true);
    HeldAt = Ended ? EndFrame : Reader->Next();
  }
  if (Ended) {
    // Only the passage's last frames are left to hear, a few tens of milliseconds: playback
    // ends.
    Finish(false);
    return EndFrame;
  }
  Held = true;
  emit Position(HeldAt);
  return HeldAt;
}

void TSoundPlayer::Resume() {
  if (!Paused()) return;
  Held = false;
  {
    const TPulseOutput::TLock Holding(*Output);
    Reader->Hold(false);
  }
  Tick();
}

void TSoundPlayer::SetLoop(bool Loop) {
  if (!Reader) return;
  const TPulseOutput::TLock Holding(*Output);
  Reader->SetLoop(Loop);
}

uint64_t TSoundPlayer::Heard(uint64_t Played) const {
  const uint64_t P = Reader->SoundIn(Played);
  const uint64_t Length = EndFrame - FirstFrame;
  if (Length == 0 || (Reader->AtEnd() && P >= Reader->SoundGiven())) return EndFrame;
  // Counted from the passage's first frame, every turn but the last one left out.
  return FirstFrame + (StartFrame - FirstFrame + P) % Length;
}

void TSoundPlayer::Finish(bool Ended) {
  if (!Reader) return;
  Ticker.stop();
  {
    const TPulseOutput::TLock Holding(*Output);
    Reader.reset();
  }
  Held = false;
  Idle.start();
  emit Stopped(Ended);
}

void TSoundPlayer::Tick() {
  if (!Reader || Held) return;
  uint64_t Played, Frame;
  std::optional<uint64_t> EndedAt;
  {
    const TPulseOutput::TLock Holding(*Output);
    Played = Output->Played();
    Frame = Heard(Played);
    EndedAt = Reader->EndedAt();
  }
  if (EndedAt && Played >= *EndedAt) return Finish(true);
  emit Position(Frame);
  int Next = TickMs;
  if (EndedAt) {
    if (!Draining.isValid()) Draining.start();
    if (Draining.elapsed() > DrainSlackMs) return Finish(true);
    // At the moment the output is to play the last frame, by the rate it plays at.
    const double Ms = std::ceil(static_cast<double>(*EndedAt - Played) * 1000 / Rate);
    Next = std::clamp(static_cast<int>(Ms), 1, TickMs);
  } else {
    // A loop switched on again: its end is not near.
    Draining.invalidate();
  }
  Ticker.start(Next);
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
