#include "wave/SndfileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "sound/SampleCodec.h"
#include "sound/SampleConvert.h"
#include "wave/OpenOutput.h"
#include "wave/Spool.h"
#include "wave/WaveWriter.h"

namespace {

// How our samples reach libsndfile: integers as they are (left-justified in 32 bits), rounded
// to 24-bit integers first (FLAC's widest), or as floating-point numbers.
enum TConversion : int { Integers, To24Bits, AsFloats, AsEncoderFloats, AsDoubles };

struct TTarget {
  int Format;  // libsndfile's major | minor format
  TConversion Conversion;
};

TTarget TargetOf(const TSoundFormat& Format, TFileType Type) {
  const unsigned Width = Format.BytesPerSample();
  switch (Type) {
    case TFileType::Flac: {
      if (Format.IsFloat() || Width > 3) return {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, To24Bits};
      // 8-bit samples go in 16 bits, each value as it is: libsndfile counts the pad byte
      // after an odd number of 8-bit samples as one more frame.
      const int Minor = Width <= 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
      return {SF_FORMAT_FLAC | Minor, Integers};
    }
    case TFileType::Aiff: {
      if (Format.IsFloat()) {
        return Width == 8 ? TTarget{SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, AsDoubles}
                          : TTarget{SF_FORMAT_AIFF | SF_FORMAT_FLOAT, AsFloats};
      }
      // 8-bit samples go in 16 bits, each value as it is: libsndfile counts the pad byte
      // after an odd number of 8-bit samples as one more frame.
      const int Minor = Width <= 2   ? SF_FORMAT_PCM_16
                        : Width == 3 ? SF_FORMAT_PCM_24
                                     : SF_FORMAT_PCM_32;
      return {SF_FORMAT_AIFF | Minor, Integers};
    }
    case TFileType::OggVorbis:
      return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, AsEncoderFloats};
    case TFileType::Opus:
      return {SF_FORMAT_OGG | SF_FORMAT_OPUS, AsEncoderFloats};
    case TFileType::Mp3:
      return {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, AsEncoderFloats};
    case TFileType::Wave:
      break;
  }
  return {0, Integers};
}

SF_INFO InfoOf(const TSoundFormat& Format, TFileType Type) {
  SF_INFO Info{};
  Info.samplerate = static_cast<int>(std::min<uint32_t>(Format.SampleRate, 0x7FFFFFFF));
  Info.channels = Format.Channels;
  Info.format = TargetOf(Format, Type).Format;
  return Info;
}

// A sink that takes everything and keeps nothing: libsndfile is asked on it whether it can
// begin a file, before a real one is made.
struct TDiscard {
  sf_count_t Pos = 0, Length = 0;
};

sf_count_t DiscardLength(void* User) {
  return static_cast<TDiscard*>(User)->Length;
}
sf_count_t DiscardSeek(sf_count_t Offset, int Whence, void* User) {
  auto& d = *static_cast<TDiscard*>(User);
  d.Pos = Whence == SEEK_SET ? Offset : Whence == SEEK_CUR ? d.Pos + Offset : d.Length + Offset;
  return d.Pos;
}
sf_count_t DiscardRead(void*, sf_count_t, void*) {
  return 0;
}
sf_count_t DiscardWrite(const void*, sf_count_t Count, void* User) {
  auto& d = *static_cast<TDiscard*>(User);
  d.Pos += Count;
  d.Length = std::max(d.Length, d.Pos);
  return Count;
}
sf_count_t DiscardTell(void* User) {
  return static_cast<TDiscard*>(User)->Pos;
}

// libsndfile's own words when it cannot begin a file of Format; none when it can. The first
// frame is written too, since an encoder may take its settings only then.
std::optional<std::string> LibraryRefusal(const TSoundFormat& Format, TFileType Type) {
  SF_INFO Info = InfoOf(Format, Type);
  if (!sf_format_check(&Info)) return std::string(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  TDiscard Sink;
  SF_VIRTUAL_IO Io{DiscardLength, DiscardSeek, DiscardRead, DiscardWrite, DiscardTell};
  SNDFILE* File = sf_open_virtual(&Io, SFM_WRITE, &Info, &Sink);
  if (!File) return std::string(sf_strerror(nullptr));
  const std::vector<float> Silence(Format.Channels, 0.0f);
  std::optional<std::string> Refusal;
  if (sf_writef_float(File, Silence.data(), 1) != 1) Refusal = sf_strerror(File);
  if (sf_close(File) != 0 && !Refusal) Refusal = std::string("the encoder could not finish");
  return Refusal;
}

// Why Type cannot hold Format as it is; the holders and the path are the caller's to add.
std::optional<errors::TTypeCannotHold> Refusal(const TSoundFormat& Format, TFileType Type) {
  const TFileTypeInfo& Info = FileTypeInfo(Type);
  const std::string Label = Info.Label;
  using errors::TCannotHoldWhat;
  // The refusals a person meets most, in our own words.
  if (Type == TFileType::Mp3 && Format.Channels > 2) {
    return errors::TTypeCannotHold{{}, Label, TCannotHoldWhat::Channels, Format.Channels, "2", {}};
  }
  // A rate the type lacks is the caller's to resample to the one RateFor gives.
  if (Info.RateFor(Format.SampleRate) != Format.SampleRate) {
    return errors::TTypeCannotHold{
        {}, Label, TCannotHoldWhat::SampleRate, Format.SampleRate, Info.RateList(), {}};
  }
  if (Type == TFileType::Flac && Format.Channels > 8) {
    return errors::TTypeCannotHold{{}, Label, TCannotHoldWhat::Channels, Format.Channels, "8", {}};
  }
  if (Format.Channels == 0 || Format.SampleRate == 0 || Format.SampleRate > 0x7FFFFFFF) {
    return errors::TTypeCannotHold{{}, Label, TCannotHoldWhat::Other, 0, "no sound", {}};
  }
  if (const auto Words = LibraryRefusal(Format, Type)) {
    return errors::TTypeCannotHold{{}, Label, TCannotHoldWhat::Other, 0, *Words, {}};
  }
  return std::nullopt;
}

// Our stream's failures cannot cross libsndfile, which is C: the callbacks keep the first one,
// answer as a failed call would, and the writer raises it once libsndfile returns.
template <class TCall>
auto Guarded(std::exception_ptr& Failure, TCall&& Call, decltype(Call()) Failed) noexcept {
  if (Failure) return Failed;
  try {
    return Call();
  } catch (...) {
    Failure = std::current_exception();
    return Failed;
  }
}

}  // namespace

struct TSndfileWriter::TVirtual {
  TOutputStream* Stream;
  // Where an MP3 for a pipe is made (see the constructor); null otherwise.
  TSpool* Held = nullptr;
  std::exception_ptr Failure;
  uint64_t Extent = 0;  // the end of what was written
  // Where libsndfile stands on a pipe, which itself only moves on. An encoder goes back to
  // finish its header (FLAC's totals); on a pipe that second draft is dropped, and the header
  // stays as first written, which readers of streams take as it is.
  uint64_t PipePos = 0;

  static TVirtual& Of(void* User) { return *static_cast<TVirtual*>(User); }
  uint64_t Pos() const {
    if (Held) return Held->Position();
    return Stream->Seekable() ? Stream->Position() : PipePos;
  }

  static sf_count_t Length(void* User) { return static_cast<sf_count_t>(Of(User).Extent); }
  static sf_count_t Seek(sf_count_t Offset, int Whence, void* User) {
    TVirtual& v = Of(User);
    const auto Pos = static_cast<sf_count_t>(v.Pos());
    const sf_count_t To = Whence == SEEK_SET   ? Offset
                          : Whence == SEEK_CUR ? Pos + Offset
                                               : static_cast<sf_count_t>(v.Extent) + Offset;
    if (To < 0) return -1;
    if (v.Held) {
      v.Held->SetPosition(static_cast<uint64_t>(To));
    } else if (v.Stream->Seekable()) {
      v.Stream->SetPosition(static_cast<uint64_t>(To));
    } else {
      if (static_cast<uint64_t>(To) > v.Extent) return -1;  // a gap a pipe cannot leave
      v.PipePos = static_cast<uint64_t>(To);
    }
    return To;
  }
  static sf_count_t Read(void* Buffer, sf_count_t Count, void* User) {
    TVirtual& v = Of(User);
    if (!v.Held && (!v.Stream->Seekable() || !v.Stream->CanReadBack())) return 0;
    return Guarded(
        v.Failure,
        [&] {
          const auto n = static_cast<size_t>(Count);
          return static_cast<sf_count_t>(v.Held ? v.Held->ReadUpTo(Buffer, n)
                                                : v.Stream->ReadBackUpTo(Buffer, n));
        },
        sf_count_t{0});
  }
  static sf_count_t Write(const void* Buffer, sf_count_t Count, void* User) {
    TVirtual& v = Of(User);
    return Guarded(
        v.Failure,
        [&] {
          auto Size = static_cast<uint64_t>(Count);
          if (v.Held) {
            v.Held->WriteBuffer(Buffer, Size);
            v.Extent = std::max(v.Extent, v.Held->Position());
            return Count;
          }
          if (v.Stream->Seekable()) {
            v.Stream->WriteBuffer(Buffer, Size);
            v.Extent = std::max(v.Extent, v.Stream->Position());
            return Count;
          }
          // What falls before the pipe's end went out already.
          const uint64_t Sent = std::min(Size, v.Extent - v.PipePos);
          if (Size > Sent) {
            v.Stream->WriteBuffer(static_cast<const uint8_t*>(Buffer) + Sent, Size - Sent);
          }
          v.PipePos += Size;
          v.Extent = std::max(v.Extent, v.PipePos);
          return Count;
        },
        sf_count_t{0});
  }
  static sf_count_t Tell(void* User) { return static_cast<sf_count_t>(Of(User).Pos()); }
};

bool TSndfileWriter::Holds(const TSoundFormat& Format, TFileType Type) {
  if (Type == TFileType::Wave) {
    try {
      TWaveWriter::CheckFormat(Format);
      return true;
    } catch (const ESonoflexError&) {
      return false;
    }
  }
  return !Refusal(Format, Type);
}

void TSndfileWriter::CheckFormat(const std::string& Path, const TSoundFormat& Format,
                                 TFileType Type) {
  auto Refused = Refusal(Format, Type);
  if (!Refused) return;
  Refused->Path = Path;
  // Each at the rate it would be resampled to.
  for (const TFileTypeInfo& Other : FileTypes()) {
    TSoundFormat AtItsRate = Format;
    AtItsRate.SampleRate = Other.RateFor(Format.SampleRate);
    if (Other.Type == Type || !Holds(AtItsRate, Other.Type)) continue;
    Refused->Holders.append(Refused->Holders.empty() ? "" : ", ").append(Other.Label);
  }
  Raise(*Refused);
}

TSndfileWriter::TSndfileWriter(const std::string& FileName, const TSoundFormat& Format,
                               TFileType FileType, TOutput Output, const TWriteOptions& Options)
    : Layout(Format), Type(FileType) {
  CheckFormat(FileName, Format, Type);
  const TFileTypeInfo& Info = FileTypeInfo(Type);
  Stream = OpenOutput(FileName, Output);
  // Standard output is only looked at, not written, when this is refused.
  if (!Stream->Seekable() && !Info.Streams) {
    std::string Streamable;
    for (const TFileTypeInfo& Other : FileTypes()) {
      if (Other.Streams) Streamable.append(Streamable.empty() ? "" : ", ").append(Other.Label);
    }
    Raise(errors::TTypeNeedsSeeking{FileName, Info.Label, Streamable});
  }
  Io = std::make_unique<TVirtual>();
  Io->Stream = Stream.get();
  // An MP3 begins with LAME's header, which holds the encoder's delay and padding and the
  // frame count and is finished only at the end: without it a decoder plays the delay and the
  // header's own frame as sound (2,257 frames late at 44.1 kHz). For a pipe the file is made
  // in an unnamed temporary file, a fraction of the sound's size, and sent whole at Commit, so
  // that the pipe gets the very bytes a file gets.
  if (Type == TFileType::Mp3 && !Stream->Seekable()) {
    Held = std::make_unique<TSpool>();
    Io->Held = Held.get();
  }
  SF_VIRTUAL_IO Calls{TVirtual::Length, TVirtual::Seek, TVirtual::Read, TVirtual::Write,
                      TVirtual::Tell};
  SF_INFO SfInfo = InfoOf(Format, Type);
  Conversion = TargetOf(Format, Type).Conversion;
  File = sf_open_virtual(&Calls, SFM_WRITE, &SfInfo, Io.get());
  if (Io->Failure) std::rethrow_exception(Io->Failure);
  if (!File) Raise(errors::TEncoderFailed{FileName, Info.Label, sf_strerror(nullptr)});
  auto* Sf = static_cast<SNDFILE*>(File);
  if (Info.DefaultQuality) {
    double Quality = std::clamp(Options.Quality.value_or(*Info.DefaultQuality), 0.0, 1.0);
    // FLAC's is how hard it compresses, as its levels 0 to 8; the lossy ones' is the sound.
    sf_command(Sf, Info.Lossy ? SFC_SET_VBR_ENCODING_QUALITY : SFC_SET_COMPRESSION_LEVEL, &Quality,
               sizeof Quality);
  }
  // Before the first samples: the encoders write their tags with the header. A type without
  // room for one of them drops it.
  const std::pair<int, const std::string*> Tags[] = {
      {SF_STR_TITLE, &Options.Tags.Title},     {SF_STR_ARTIST, &Options.Tags.Artist},
      {SF_STR_ALBUM, &Options.Tags.Album},     {SF_STR_DATE, &Options.Tags.Date},
      {SF_STR_COMMENT, &Options.Tags.Comment}, {SF_STR_TRACKNUMBER, &Options.Tags.Track}};
  for (const auto& [Kind, Text] : Tags) {
    if (!Text->empty()) sf_set_string(Sf, Kind, Text->c_str());
  }
}

TSndfileWriter::~TSndfileWriter() {
  // Uncommitted: the encoder's last bytes go to a file that is then never put in place.
  if (File) sf_close(static_cast<SNDFILE*>(File));
}

void TSndfileWriter::Check(bool Succeeded) {
  if (Io->Failure) std::rethrow_exception(Io->Failure);
  if (!Succeeded) {
    Raise(errors::TEncoderFailed{Stream->Name(), FileTypeInfo(Type).Label,
                                 sf_strerror(static_cast<SNDFILE*>(File))});
  }
}

uint64_t TSndfileWriter::BlockFrames() const {
  return std::max<uint64_t>(1, 16384 / Layout.Channels);
}

void TSndfileWriter::WriteFrames(const uint8_t* Bytes, uint64_t Frames) {
  auto* Sf = static_cast<SNDFILE*>(File);
  const unsigned Width = Layout.BytesPerSample();
  const size_t FrameBytes = Layout.FrameBytes(), Channels = Layout.Channels;
  const uint64_t Block = BlockFrames();
  std::vector<int32_t> Ints;
  std::vector<float> Floats;
  std::vector<double> Doubles;
  std::vector<uint8_t> Narrow;
  for (uint64_t Done = 0; Done < Frames;) {
    const uint64_t n = std::min(Block, Frames - Done);
    const size_t Samples = static_cast<size_t>(n) * Channels;
    const uint8_t* In = Bytes + Done * FrameBytes;
    sf_count_t Written = 0;
    switch (Conversion) {
      case Integers: {
        Ints.resize(Samples);
        const unsigned Shift = 32 - 8 * Width;
        for (size_t i = 0; i < Samples; ++i) {
          int32_t v;
          switch (Width) {
            case 1:
              v = TSampleCodec<1>::Load(In + i);
              break;
            case 2:
              v = TSampleCodec<2>::Load(In + 2 * i);
              break;
            case 3:
              v = TSampleCodec<3>::Load(In + 3 * i);
              break;
            default:
              v = TSampleCodec<4>::Load(In + 4 * i);
              break;
          }
          Ints[i] = static_cast<int32_t>(static_cast<uint32_t>(v) << Shift);
        }
        Written = sf_writef_int(Sf, Ints.data(), static_cast<sf_count_t>(n));
        break;
      }
      case To24Bits: {
        // Rounded to nearest, ties to even, and clipped to the 24-bit range: exact for every
        // 24-bit value, and 144 dB of range for the rest.
        Doubles.resize(Samples);
        Narrow.resize(Samples * 3);
        ToFloating(Layout, In, Samples, Doubles.data());
        ClippedSamples += FromFloating(TSoundFormat(Layout.Channels, Layout.SampleRate, 24),
                                       Doubles.data(), Samples, Narrow.data());
        Ints.resize(Samples);
        for (size_t i = 0; i < Samples; ++i) {
          Ints[i] = static_cast<int32_t>(
              static_cast<uint32_t>(TSampleCodec<3>::Load(Narrow.data() + 3 * i)) << 8);
        }
        Written = sf_writef_int(Sf, Ints.data(), static_cast<sf_count_t>(n));
        break;
      }
      case AsFloats:
      case AsEncoderFloats:
        Floats.resize(Samples);
        ToFloating(Layout, In, Samples, Floats.data());
        if (Conversion == AsEncoderFloats) {
          // An encoder has no use for what is not a number: an infinity is full scale, a NaN
          // silence, and both are counted as clipped.
          for (float& v : Floats) {
            if (std::isfinite(v)) continue;
            v = std::isnan(v) ? 0.0f : std::copysign(1.0f, v);
            ++ClippedSamples;
          }
        }
        Written = sf_writef_float(Sf, Floats.data(), static_cast<sf_count_t>(n));
        break;
      case AsDoubles:
        Doubles.resize(Samples);
        ToFloating(Layout, In, Samples, Doubles.data());
        Written = sf_writef_double(Sf, Doubles.data(), static_cast<sf_count_t>(n));
        break;
    }
    Check(Written == static_cast<sf_count_t>(n));
    Done += n;
  }
}

void TSndfileWriter::Write(const uint8_t* Bytes, size_t Count) {
  const size_t BlockBytes = static_cast<size_t>(BlockFrames()) * Layout.FrameBytes();
  if (!Pending.empty()) {
    const size_t Take = std::min(Count, BlockBytes - Pending.size());
    Pending.insert(Pending.end(), Bytes, Bytes + Take);
    Bytes += Take;
    Count -= Take;
    if (Pending.size() < BlockBytes) return;
    WriteFrames(Pending.data(), BlockFrames());
    Pending.clear();
  }
  const size_t Whole = Count - Count % BlockBytes;
  WriteFrames(Bytes, Whole / Layout.FrameBytes());
  Pending.assign(Bytes + Whole, Bytes + Count);
}

void TSndfileWriter::Commit(IProgressSink& Sink) {
  // The last block's whole frames; the bytes of a partial frame at the end are dropped.
  WriteFrames(Pending.data(), Pending.size() / Layout.FrameBytes());
  Pending.clear();
  auto* Sf = static_cast<SNDFILE*>(File);
  File = nullptr;
  const int Closed = sf_close(Sf);
  if (Io->Failure) std::rethrow_exception(Io->Failure);
  if (Closed != 0) {
    Raise(
        errors::TEncoderFailed{Stream->Name(), FileTypeInfo(Type).Label, sf_error_number(Closed)});
  }
  if (Held) {
    std::vector<uint8_t> Block(size_t{1} << 20);
    Held->SetPosition(0);
    for (uint64_t Left = Io->Extent; Left > 0;) {
      const size_t n = Held->ReadUpTo(Block.data(), std::min<uint64_t>(Left, Block.size()));
      if (n == 0) Raise(errors::TSpoolFailed{Held->Name(), errors::TSpoolStep::Read, 0});
      Stream->WriteBuffer(Block.data(), n);
      Left -= n;
      Sink.ProcessMessages();
    }
  }
  Stream->Commit(Sink);
}
