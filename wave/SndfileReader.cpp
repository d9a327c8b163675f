#include "wave/SndfileReader.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "sound/SampleBuffer.h"
#include "sound/Transfer.h"
#include "wave/ContainerCheck.h"

static_assert(std::endian::native == std::endian::little, "samples are packed little-endian");

// mpg123, which libsndfile decodes MP3 with, writes its notes on a resynchronisation ("Note:
// Illegal Audio-MPEG-Header ... Trying to resync") straight to standard error, which would break
// the batch program's one-line messages; libsndfile never asks it to be quiet. The handle it
// makes is made here first and told to be quiet, before libsndfile sets what it sets.
extern "C" void* mpg123_new(const char* Decoder, int* Error) {
  using TNew = void* (*)(const char*, int*);
  using TParam = int (*)(void*, int, long, double);
  static const auto RealNew = reinterpret_cast<TNew>(dlsym(RTLD_NEXT, "mpg123_new"));
  static const auto Param = reinterpret_cast<TParam>(dlsym(RTLD_NEXT, "mpg123_param"));
  if (!RealNew) {
    if (Error) *Error = -1;  // MPG123_ERR
    return nullptr;
  }
  void* Handle = RealNew(Decoder, Error);
  constexpr int AddFlags = 2, Quiet = 0x20;  // MPG123_ADD_FLAGS, MPG123_QUIET
  if (Handle && Param) Param(Handle, AddFlags, Quiet, 0.0);
  return Handle;
}

namespace {

// How a sample comes from the library and goes into our layout.
enum class TSamples { Int8, Int16, Int24, Int32, Float, Double };

constexpr size_t BlockSamples = 64 * 1024;

std::string KindOf(int Format) {
  const int Major = Format & SF_FORMAT_TYPEMASK, Sub = Format & SF_FORMAT_SUBMASK;
  switch (Major) {
    case SF_FORMAT_FLAC:
      return "FLAC";
    case SF_FORMAT_OGG:
      return Sub == SF_FORMAT_OPUS ? "Ogg Opus" : Sub == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "Ogg";
    case SF_FORMAT_MPEG:
      return Sub == SF_FORMAT_MPEG_LAYER_I ? "MP1" : Sub == SF_FORMAT_MPEG_LAYER_II ? "MP2" : "MP3";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_CAF:
      return "CAF";
    case SF_FORMAT_W64:
      return "W64";
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return "WAVE";
    case SF_FORMAT_RF64:
      return "RF64";
    default: {
      SF_FORMAT_INFO Info{};
      Info.format = Major;
      if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &Info, sizeof Info) == 0 && Info.name) {
        return Info.name;
      }
      return "libsndfile";
    }
  }
}

// The library's reason, as one line.
std::string Reason(SNDFILE* File) {
  std::string Text = sf_strerror(File);
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '.')) Text.pop_back();
  if (Text.rfind("Error : ", 0) == 0) Text.erase(0, 8);
  return Text;
}

// The bytes of an MP3 up to the first frame's end hold a Xing ("Xing"/"Info") or VBRI header
// with the number of frames: only then does the decoder know the length instead of guessing it
// from the file's size and the first frame's bit rate.
bool Mp3CountsFrames(TByteStream& In) {
  In.SetPosition(0);
  uint8_t Id3[10];
  uint64_t At = 0;
  if (In.Available(10) == 10) {
    In.ReadBuffer(Id3, 10);
    if (Id3[0] == 'I' && Id3[1] == 'D' && Id3[2] == '3') {
      const uint64_t Size = uint64_t{Id3[6] & 0x7Fu} << 21 | (Id3[7] & 0x7Fu) << 14 |
                            (Id3[8] & 0x7Fu) << 7 | (Id3[9] & 0x7Fu);
      At = 10 + Size + ((Id3[5] & 0x10) ? 10 : 0);
    }
  }
  // The first frame follows at once, or after a little padding.
  In.SetPosition(At);
  uint8_t Head[4096];
  const size_t Have = In.Available(sizeof Head);
  In.ReadBuffer(Head, Have);
  for (size_t i = 0; i + 4 <= Have; ++i) {
    if (Head[i] != 0xFF || (Head[i + 1] & 0xE0) != 0xE0) continue;
    const unsigned Version = (Head[i + 1] >> 3) & 3, Layer = (Head[i + 1] >> 1) & 3;
    if (Version == 1 || Layer == 0 || (Head[i + 2] >> 4) == 15 || ((Head[i + 2] >> 2) & 3) == 3) {
      continue;
    }
    const bool Mono = (Head[i + 3] >> 6) == 3;
    const size_t Side = Version == 3 ? (Mono ? 17 : 32) : (Mono ? 9 : 17);
    const auto Says = [&](size_t Offset, const char* Tag) {
      return i + Offset + 8 <= Have && std::memcmp(Head + i + Offset, Tag, 4) == 0;
    };
    if (Says(4 + Side, "Xing") || Says(4 + Side, "Info")) return (Head[i + 4 + Side + 7] & 1) != 0;
    return Says(4 + 32, "VBRI");
  }
  return false;
}

}  // namespace

struct TSndfileReader::TState {
  TByteStream* In = nullptr;
  std::exception_ptr Failure;  // what our stream raised inside a library call
  SF_VIRTUAL_IO Io{};
  SF_INFO Info{};
  SNDFILE* File = nullptr;
  TSamples Samples = TSamples::Int16;
  std::vector<int32_t> Ints;
  std::vector<int16_t> Shorts;
  std::vector<float> Floats;
  std::vector<double> Doubles;

  ~TState() {
    if (File) sf_close(File);
  }

  // Our exceptions do not pass through C: a callback keeps the first and says "nothing", and it
  // is raised once the library has returned.
  void Rethrow() {
    if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  }

  static TState& Of(void* User) { return *static_cast<TState*>(User); }
  static sf_count_t Length(void* User) {
    TState& s = Of(User);
    try {
      return static_cast<sf_count_t>(std::min<uint64_t>(s.In->Size(), INT64_MAX));
    } catch (...) {
      if (!s.Failure) s.Failure = std::current_exception();
      return -1;
    }
  }
  static sf_count_t Seek(sf_count_t Offset, int Whence, void* User) {
    TState& s = Of(User);
    try {
      const int64_t Base = Whence == SEEK_CUR   ? static_cast<int64_t>(s.In->Position())
                           : Whence == SEEK_END ? static_cast<int64_t>(s.In->Size())
                                                : 0;
      if ((Offset > 0 && Base > INT64_MAX - Offset) || Base + Offset < 0) return -1;
      s.In->SetPosition(static_cast<uint64_t>(Base + Offset));
      return Base + Offset;
    } catch (...) {
      if (!s.Failure) s.Failure = std::current_exception();
      return -1;
    }
  }
  static sf_count_t Read(void* Buffer, sf_count_t Count, void* User) {
    TState& s = Of(User);
    if (Count <= 0 || s.Failure) return 0;
    try {
      return static_cast<sf_count_t>(s.In->ReadUpTo(Buffer, static_cast<size_t>(Count)));
    } catch (...) {
      s.Failure = std::current_exception();
      return 0;
    }
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* User) { return static_cast<sf_count_t>(Of(User).In->Position()); }

  // Opens the library on In; says whether it takes the bytes.
  bool Open(TByteStream& Stream) {
    In = &Stream;
    In->SetPosition(0);
    Io = {Length, Seek, Read, Write, Tell};
    Info = {};
    File = sf_open_virtual(&Io, SFM_READ, &Info, this);
    Rethrow();
    return File != nullptr;
  }
};

TSndfileReader::TSndfileReader(TReadStream&& Input, std::string Claimed, IProgressSink* Pump)
    : Stream(std::move(Input)), State(std::make_unique<TState>()), Kind(std::move(Claimed)) {
  if (!Stream.Seekable()) {
    Spool.emplace();
    Stream.SetPosition(0);
    while (Spool->MoveFrom(Stream, TransferBlockBytes * 4) > 0) {
      if (Pump) Pump->ProcessMessages();
    }
  }
  // The container is held to what it announces first: the library reads a file cut short as a
  // shorter sound, and a header's claims as they come.
  const TContainerFacts Facts = CheckContainer(Data(), Name(), Kind, Pump);
  Kind = Facts.Kind;
  if (!State->Open(Data())) Raise(errors::TCannotDecode{Name(), Kind, Reason(nullptr)});
  const SF_INFO& Info = State->Info;
  Kind = KindOf(Info.format);
  if (Info.channels <= 0 || Info.channels > 0xFFFF || Info.samplerate <= 0) {
    Raise(errors::TCannotDecode{Name(), Kind, "no channels or no sample rate"});
  }
  const int Sub = Info.format & SF_FORMAT_SUBMASK, Major = Info.format & SF_FORMAT_TYPEMASK;
  uint16_t Bits = 16;
  TSampleType Type = TSampleType::Integer;
  switch (Sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
      Bits = 8;
      State->Samples = TSamples::Int8;
      Exact = Sub != SF_FORMAT_DPCM_8;
      break;
    case SF_FORMAT_PCM_16:
      Exact = true;
      [[fallthrough]];
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
      State->Samples = TSamples::Int16;
      break;
    case SF_FORMAT_PCM_24:
      Exact = true;
      [[fallthrough]];
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_DWVW_24:
      Bits = 24;
      State->Samples = TSamples::Int24;
      break;
    case SF_FORMAT_PCM_32:
      Exact = true;
      [[fallthrough]];
    case SF_FORMAT_ALAC_32:
    case SF_FORMAT_DWVW_N:
      Bits = 32;
      State->Samples = TSamples::Int32;
      break;
    case SF_FORMAT_FLOAT:
      Exact = true;
      [[fallthrough]];
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      Bits = 32;
      Type = TSampleType::Float;
      State->Samples = TSamples::Float;
      break;
    case SF_FORMAT_DOUBLE:
      Exact = true;
      Bits = 64;
      Type = TSampleType::Float;
      State->Samples = TSamples::Double;
      break;
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      Exact = true;
      State->Samples = TSamples::Int16;
      break;
    default:  // ADPCM, GSM 6.10 and the other speech codecs: their 16-bit decode
      State->Samples = TSamples::Int16;
      break;
  }
  // FLAC seeks to the very sample; the container's uncompressed samples do anyway.
  if (Major == SF_FORMAT_FLAC) Exact = true;
  SoundFormat = TSoundFormat(static_cast<uint16_t>(Info.channels),
                             static_cast<uint32_t>(Info.samplerate), Bits, Type);
  // A length the container does not hold: the library's largest count, or 0 for a FLAC whose
  // writer could not go back to its STREAMINFO (an empty sound decodes to nothing either way).
  Frames = static_cast<uint64_t>(std::max<sf_count_t>(Info.frames, 0));
  Known = Info.frames > 0 && Info.frames != SF_COUNT_MAX;
  if (Major == SF_FORMAT_MPEG) {
    const uint64_t Was = Data().Position();  // where the library left the stream
    if (!Mp3CountsFrames(Data())) Known = false;
    Data().SetPosition(Was);
  }
  if (!Known) Exact = false;
  // An Ogg stream is as long as its last page's granule position says; the library's count is
  // held to it, so that a decode that stops short of it fails.
  // Opus counts at 48 kHz, and the library decodes at the rate the stream came from, a whole
  // fraction of it.
  if (Known && Facts.OggFrames) {
    const bool Opus = Sub == SF_FORMAT_OPUS && 48000 % Info.samplerate == 0;
    Frames = *Facts.OggFrames / (Opus ? static_cast<uint64_t>(48000 / Info.samplerate) : 1);
  }
  // A FLAC whose STREAMINFO counts fewer frames than the file holds: the library would stop at
  // the count and drop the rest, so the file is refused with both counts.
  if (Known && Facts.Flac) {
    if (const auto Held = FlacFramesHeld(Data(), *Facts.Flac); Held && *Held > Frames) {
      Raise(errors::TFramesDisagree{Name(), Kind, Frames, *Held});
    }
  }

  const auto Text = [&](int Which) {
    const char* s = sf_get_string(State->File, Which);
    return std::string(s ? s : "");
  };
  SoundTags = {Text(SF_STR_TITLE), Text(SF_STR_ARTIST),  Text(SF_STR_ALBUM),
               Text(SF_STR_DATE),  Text(SF_STR_COMMENT), Text(SF_STR_TRACKNUMBER)};
  if (SoundTags.Comment.empty()) SoundTags.Comment = Facts.Description;
  State->Rethrow();
}

TSndfileReader::~TSndfileReader() = default;

[[noreturn]] void TSndfileReader::EndsEarly(uint64_t Decoded) {
  const int Code = sf_error(State->File);
  Raise(errors::TDecodedEndsEarly{Name(), Kind, Decoded, Frames,
                                  Code == SF_ERR_NO_ERROR ? "" : Reason(State->File)});
}

void TSndfileReader::MoveTo(uint64_t First) {
  if (First == Position) return;
  const sf_count_t At = sf_seek(State->File, static_cast<sf_count_t>(First), SEEK_SET);
  State->Rethrow();
  if (At < 0 || static_cast<uint64_t>(At) != First) {
    if (Known && First >= Frames) {
      Raise(errors::TFramesOutOfRange{First, 0, Frames});
    }
    EndsEarly(Position);
  }
  Position = First;
}

uint64_t TSndfileReader::Decode(uint64_t Count, uint8_t* Out) {
  TState& s = *State;
  const size_t Channels = SoundFormat.Channels, Width = SoundFormat.BytesPerSample();
  const uint64_t Block = std::max<uint64_t>(1, BlockSamples / Channels);
  uint64_t Done = 0;
  while (Done < Count) {
    const sf_count_t Want = static_cast<sf_count_t>(std::min(Block, Count - Done));
    uint8_t* To = Out + Done * Channels * Width;
    sf_count_t Got = 0;
    switch (s.Samples) {
      case TSamples::Int16:
        s.Shorts.resize(static_cast<size_t>(Want) * Channels);
        Got = sf_readf_short(s.File, s.Shorts.data(), Want);
        if (Got > 0) std::memcpy(To, s.Shorts.data(), static_cast<size_t>(Got) * Channels * 2);
        break;
      case TSamples::Float:
        s.Floats.resize(static_cast<size_t>(Want) * Channels);
        Got = sf_readf_float(s.File, s.Floats.data(), Want);
        if (Got > 0) std::memcpy(To, s.Floats.data(), static_cast<size_t>(Got) * Channels * 4);
        break;
      case TSamples::Double:
        s.Doubles.resize(static_cast<size_t>(Want) * Channels);
        Got = sf_readf_double(s.File, s.Doubles.data(), Want);
        if (Got > 0) std::memcpy(To, s.Doubles.data(), static_cast<size_t>(Got) * Channels * 8);
        break;
      case TSamples::Int8:
      case TSamples::Int24:
      case TSamples::Int32: {
        // The library gives every integer width left-justified in 32 bits.
        s.Ints.resize(static_cast<size_t>(Want) * Channels);
        Got = sf_readf_int(s.File, s.Ints.data(), Want);
        const size_t n = static_cast<size_t>(std::max<sf_count_t>(Got, 0)) * Channels;
        for (size_t i = 0; i < n; ++i) {
          const uint32_t v = static_cast<uint32_t>(s.Ints[i]);
          if (s.Samples == TSamples::Int8) {
            To[i] = static_cast<uint8_t>((v >> 24) ^ 0x80u);  // unsigned, as WAVE holds it
          } else if (s.Samples == TSamples::Int24) {
            To[3 * i] = static_cast<uint8_t>(v >> 8);
            To[3 * i + 1] = static_cast<uint8_t>(v >> 16);
            To[3 * i + 2] = static_cast<uint8_t>(v >> 24);
          } else {
            std::memcpy(To + 4 * i, &v, 4);
          }
        }
        break;
      }
    }
    s.Rethrow();
    if (Got <= 0) break;
    Done += static_cast<uint64_t>(Got);
    Position += static_cast<uint64_t>(Got);
    if (Got < Want) break;
  }
  return Done;
}

void TSndfileReader::ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) {
  if (Known && (First > Frames || Count > Frames - First)) {
    Raise(errors::TFramesOutOfRange{First, Count, Frames});
  }
  MoveTo(First);
  const uint64_t Got = Decode(Count, Out);
  if (Got < Count) EndsEarly(First + Got);
}

uint64_t TSndfileReader::ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) {
  if (Known) {
    const uint64_t n = First >= Frames ? 0 : std::min(Count, Frames - First);
    ReadFrames(First, n, Out);
    return n;
  }
  MoveTo(First);
  const uint64_t Got = Decode(Count, Out);
  // Where the length is not known the sound ends where the decoder stops; a decoder that says
  // it failed fails the read.
  if (Got < Count && sf_error(State->File) != SF_ERR_NO_ERROR) {
    Raise(errors::TCannotDecode{Name(), Kind, Reason(State->File)});
  }
  return Got;
}

void TSndfileReader::ReadSound(TSoundData& Sound, IProgressSink& Gauge) {
  // Everything is read aside first, so a failure leaves Sound exactly as it was.
  const size_t FrameBytes = SoundFormat.FrameBytes();
  const uint64_t Block = std::max<uint64_t>(1, TransferBlockBytes / FrameBytes);
  MoveTo(0);
  TSampleBytes Bytes;
  // A header's promise is taken at its word only as far as the file could hold it: a FLAC
  // compresses a few times at most, except silence, which then grows its buffer as it decodes.
  const uint64_t Promised = Known ? Frames * FrameBytes : 0;
  const uint64_t Plausible = Data().Size() * 64 + (uint64_t{16} << 20);
  if (Known && Promised / FrameBytes == Frames && Promised <= Plausible) {
    Bytes = NewSampleBuffer(static_cast<size_t>(Promised));
    TPagesAhead Pages(Bytes.data(), Bytes.size());
    TProgressCounter Counter(Gauge, Frames);
    Counter.Loop(0, Frames, 0, Block, [&](uint64_t Begin, uint64_t End) {
      Pages.Reach(static_cast<size_t>(End * FrameBytes));
      ReadFrames(Begin, End - Begin, Bytes.data() + Begin * FrameBytes);
    });
  } else {
    uint64_t Have = 0;
    for (;;) {
      const uint64_t Want = Known ? std::min(Block, Frames - Have) : Block;
      if (Want == 0) break;
      const uint64_t Size = (Have + Want) * FrameBytes;
      AllocateOrRaise(Size, [&] { Bytes.resize(static_cast<size_t>(Size)); });
      const uint64_t Got = ReadFramesUpTo(Have, Want, Bytes.data() + Have * FrameBytes);
      Have += Got;
      Gauge.ProcessMessages();
      if (Got < Want) break;
    }
    Bytes.resize(static_cast<size_t>(Have * FrameBytes));
  }
  Sound.Data = std::move(Bytes);
  Sound.Channels = SoundFormat.Channels;
  Sound.SampleRate = SoundFormat.SampleRate;
  Sound.BitsPerSample = SoundFormat.BitsPerSample;
  Sound.SampleType = SoundFormat.SampleType;
}

std::optional<std::string> SndfileRecognises(const uint8_t* Head, size_t Size) {
  // The bytes as a little file in memory of their own.
  struct TView {
    const uint8_t* Bytes;
    sf_count_t Size, Pos = 0;
  } View{Head, static_cast<sf_count_t>(Size)};
  SF_VIRTUAL_IO Io{};
  Io.get_filelen = [](void* User) { return static_cast<TView*>(User)->Size; };
  Io.seek = [](sf_count_t Offset, int Whence, void* User) -> sf_count_t {
    auto& v = *static_cast<TView*>(User);
    const sf_count_t Base = Whence == SEEK_CUR ? v.Pos : Whence == SEEK_END ? v.Size : 0;
    if (Offset < -Base || Offset > INT64_MAX - Base) return -1;
    return v.Pos = Base + Offset;
  };
  Io.read = [](void* Buffer, sf_count_t Count, void* User) -> sf_count_t {
    auto& v = *static_cast<TView*>(User);
    const sf_count_t n = std::clamp<sf_count_t>(v.Size - v.Pos, 0, std::max<sf_count_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, v.Bytes + v.Pos, static_cast<size_t>(n));
    v.Pos += n;
    return n;
  };
  Io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
  Io.tell = [](void* User) { return static_cast<TView*>(User)->Pos; };
  SF_INFO Info{};
  SNDFILE* File = sf_open_virtual(&Io, SFM_READ, &Info, &View);
  if (!File) return std::nullopt;
  sf_close(File);
  return KindOf(Info.format);
}
