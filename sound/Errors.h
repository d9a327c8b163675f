// Errors as values: each kind of failure is a type of its own carrying just the details it
// needs (the file, the system's error code, the sizes, the chunk), raised where it arises and
// worded by the front ends, which show it in their language.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace errors {

// The failures the user has always seen by their message ("Cannot open file PATH", ...).
struct TCannotOpenFile {
  std::string Path;
  int SystemError = 0;
};
struct TCannotCreateFile {
  std::string Path;
  int SystemError = 0;
};
struct TStreamRead {  // the system refused a read
  std::string Path;
  int SystemError = 0;
};
struct TFileEndsEarly {  // a read ran past the end of the file, at Offset
  std::string Path;
  uint64_t Offset = 0;
};
struct TChunkPastEnd {  // a chunk claims more bytes than the file holds after its header
  std::string Path;
  std::string Chunk;
  uint64_t Claimed = 0, Present = 0;
};
struct TStreamWrite {  // the system refused a write
  std::string Path;
  int SystemError = 0;
};
struct TWrittenNotAsDeclared {  // a file's header promised other sizes than were written
  std::string Path;
  uint64_t Declared = 0, Written = 0;
};
struct TOutOfMemory {
  TOutOfMemory(uint64_t Size = 0, std::optional<uint64_t> Free = std::nullopt)
      : Size(Size), Free(Free) {}
  uint64_t Size = 0;             // the bytes asked for; 0 when unknown
  std::optional<uint64_t> Free;  // what there was, when it was measured before asking
};
// The unnamed temporary file a pipe is held in, in Folder, could not be made, written or read.
enum class TSpoolStep { Create, Write, Read };
struct TSpoolFailed {
  std::string Folder;
  TSpoolStep Step = TSpoolStep::Create;
  int SystemError = 0;
};
// Standard output is the very file the input is read from: writing would destroy both.
struct TInputIsOutput {
  std::string Path;  // the input as named
};
// Standard output was to be written, and it is not open at all (">&-").
struct TOutputClosed {};
struct TInvalidFloatingPointOperation {};  // a sound never loaded, and empty
struct TFloatingPointDivisionByZero {};    // a sound never loaded

// The WAVE reader's refusals. Path names the file (empty: a sound's own format, not a file's,
// is refused); the front ends put it before the message.
struct TFileTooShort {
  std::string Path;
  uint64_t Size = 0;
};
struct TNotOfItsType {  // no format read here begins so, and the name says one that is not WAVE
  std::string Path;
  std::string Type;    // the format the name's extension names ("FLAC")
  std::string Begins;  // the file's first four bytes, or fewer; empty for an empty file
};
struct TNotRiff {
  std::string Path;
  std::string Begins;  // the file's first four bytes
};
struct TBigEndianRiff {
  std::string Path;
};
struct TNotWave {
  std::string Path;
  std::string FormType;
};
struct TNoFormatChunk {
  std::string Path;
};
struct TDataBeforeFormat {
  std::string Path;
};
struct TNoDataChunk {
  std::string Path;
};
struct TFormatChunkTooShort {
  std::string Path;
  uint64_t Size = 0;
};
// What a format chunk says about the samples, as it says it.
struct TFormatFields {
  unsigned Tag = 0, Channels = 0;
  uint32_t SampleRate = 0;
  unsigned BlockAlign = 0, Bits = 0;
  unsigned ValidBits = 0;  // WAVE_FORMAT_EXTENSIBLE only, as is the sub-format's GUID
  std::string SubFormat;
  bool operator==(const TFormatFields&) const = default;
};
struct TFormatsDiffer {  // a second format chunk that says otherwise than the first
  std::string Path;
  uint64_t FirstAt = 0, SecondAt = 0;  // the chunks' offsets in the file
  TFormatFields First, Second;
};
struct TUnsupportedFormat {
  std::string Path;
  unsigned Tag = 0;
};
struct TExtensibleTooShort {
  std::string Path;
  uint64_t Size = 0;
};
struct TUnsupportedSubFormat {
  std::string Path;
  unsigned Tag = 0;
  std::string Guid;
  bool Standard = false;  // a standard KSDATAFORMAT GUID, whose Tag is a format tag
};
struct TNoChannels {
  std::string Path;
};
struct TUnsupportedBits {
  std::string Path;
  unsigned Bits = 0;
  bool Float = false;  // of floating-point samples, which are 32 or 64 bits
};
struct TBadBlockAlign {
  std::string Path;
  unsigned BlockAlign = 0, Channels = 0, Bits = 0;
  bool Float = false;  // floating-point samples fill their slots exactly
};
struct TValidBitsPastContainer {
  std::string Path;
  unsigned ValidBits = 0, Bits = 0;
};
struct TZeroSampleRate {
  std::string Path;
};
struct TFrameTooWide {
  std::string Path;
  uint64_t FrameBytes = 0;
  unsigned Channels = 0, Bits = 0;
};
struct TByteRateTooLarge {
  std::string Path;
  uint64_t ByteRate = 0;
};
struct TDs64Missing {
  std::string Path;
  std::string Form;  // "RF64" or "BW64"
};

// The refusals of the formats a library decodes (FLAC, Ogg, MP3, AIFF, ...). Format names the
// format as the file's first bytes or the library's header walk told it ("FLAC", "Ogg Vorbis").
struct TCannotDecode {  // the library does not take the file; Detail is its own reason
  std::string Path;
  std::string Format;
  std::string Detail;
};
struct TDecodedEndsEarly {  // fewer frames decode than the file's header promises
  std::string Path;
  std::string Format;
  uint64_t Frames = 0, Promised = 0;
  std::string Detail;  // what the decoder said, when it said anything
};
struct TOggStreams {  // an Ogg file holds a stream after the first one, which is read alone
  std::string Path;
  std::string Format;
  unsigned FirstChannels = 0;
  uint32_t FirstRate = 0;
  unsigned Channels = 0;  // the further stream's, 0 when its header is not one we know
  uint32_t Rate = 0;
  uint64_t At = 0;  // where the further stream begins
};
// What a library format's container announces, held against its file before the library reads
// it (the library takes a file cut short for a shorter sound). Part names the header, chunk,
// block, page, tag or frame in the format's own terms ("SSND", "STREAMINFO", "ID3v2").
enum class TPartKind { Header, Chunk, Block, Page, Tag, Frame };
struct TPartPastEnd {  // the file ends inside a part that needs Needed bytes from At
  std::string Path;
  std::string Format;
  TPartKind Kind = TPartKind::Chunk;
  std::string Part;
  uint64_t At = 0, Needed = 0, Present = 0;  // Present: what the file holds from At on
};
struct TPartMissing {  // a part the sound cannot be read without is not in the file
  std::string Path;
  std::string Format;
  TPartKind Kind = TPartKind::Chunk;
  std::string Part;
};
struct THeaderField {  // a field says what no sound is, or what its file cannot hold
  std::string Path;
  std::string Format;
  std::string Part, Field;  // as the format names them ("COMM", "numChannels")
  std::string Value;        // as read, a number
  uint64_t Min = 0, Max = 0;
};
struct TOggUnended {  // the last page of an Ogg stream is not its end: the file was cut
  std::string Path;
  std::string Format;
  uint64_t LastPage = 0;  // where that page begins
};
struct TFramesDisagree {  // a FLAC file's frames hold another count than its STREAMINFO says
  std::string Path;
  std::string Format;
  uint64_t Declared = 0, Held = 0;
};
// A fault of our own, not of the file: what a library or the standard library threw, which is
// not worded for a user.
struct TInternalError {
  std::string Path;  // the file the work was on, when there is one
};
// The writers' refusals, made before the file system is touched, and their failures. Type is
// the format's name as the user knows it ("Opus"); Holders the formats that can hold the sound
// as it is, as a list to be read.
enum class TCannotHoldWhat { SampleRate, Channels, Other };
struct TTypeCannotHold {
  std::string Path;
  std::string Type;
  TCannotHoldWhat What = TCannotHoldWhat::Other;
  uint64_t Value = 0;  // the sample rate or the channels refused
  // What the format takes instead: the rates ("8000, 12000, ..."), the most channels ("2"), or
  // for Other the library's own words.
  std::string Allowed;
  std::string Holders;
};
struct TTypeNeedsSeeking {  // a format whose header is finished at the end, asked for on a pipe
  std::string Path;
  std::string Type;
  std::string Streamable;  // the formats that can be written to a pipe
};
struct TUnknownFileType {  // a name whose extension names no format we write
  std::string Path;
  std::string Extension;
  std::string Types;  // the extensions that name one
};
struct TEncoderFailed {  // the encoding library refused the samples or the end of the file
  std::string Path;
  std::string Type;
  std::string Detail;  // the library's own words
};

// Our own limits, and the transform chain's own faults.
struct TBadFactor {
  double Factor = 0;
  double Min = 2, Max = 5;  // the range it is outside of
};
struct TTooManyFrames {
  uint64_t Frames = 0, FrameBytes = 0;
  unsigned Factor = 0;
};
struct TFramesOutOfRange {
  uint64_t First = 0, Count = 0, Frames = 0;
};
struct TNoFrameSource {};
// The user stopped the command before its result was complete: nothing it was to change has
// changed.
struct TStopped {};

// A passage as a person names it: a position that is no position, an end that does not come
// after its start (the texts as given), and a start at or past the sound's end.
struct TBadTime {
  std::string Text;
};
struct TPassageOrder {
  std::string From, To;
};
struct TPassagePastEnd {
  uint64_t From = 0, Frames = 0;
  std::string Path = {};  // the input, where the front end knows it
};

}  // namespace errors

using TError = std::variant<
    errors::TCannotOpenFile, errors::TCannotCreateFile, errors::TStreamRead, errors::TFileEndsEarly,
    errors::TChunkPastEnd, errors::TStreamWrite, errors::TWrittenNotAsDeclared,
    errors::TOutOfMemory, errors::TInvalidFloatingPointOperation,
    errors::TFloatingPointDivisionByZero, errors::TFileTooShort, errors::TNotRiff,
    errors::TNotOfItsType, errors::TBigEndianRiff, errors::TNotWave, errors::TNoFormatChunk,
    errors::TDataBeforeFormat, errors::TNoDataChunk, errors::TFormatChunkTooShort,
    errors::TFormatsDiffer, errors::TUnsupportedFormat, errors::TExtensibleTooShort,
    errors::TUnsupportedSubFormat, errors::TNoChannels, errors::TUnsupportedBits,
    errors::TBadBlockAlign, errors::TValidBitsPastContainer, errors::TZeroSampleRate,
    errors::TFrameTooWide, errors::TByteRateTooLarge, errors::TDs64Missing, errors::TBadFactor,
    errors::TTooManyFrames, errors::TFramesOutOfRange, errors::TNoFrameSource, errors::TSpoolFailed,
    errors::TInputIsOutput, errors::TBadTime, errors::TPassageOrder, errors::TPassagePastEnd,
    errors::TCannotDecode, errors::TDecodedEndsEarly, errors::TOggStreams, errors::TTypeCannotHold,
    errors::TTypeNeedsSeeking, errors::TUnknownFileType, errors::TEncoderFailed,
    errors::TPartPastEnd, errors::TPartMissing, errors::THeaderField, errors::TOggUnended,
    errors::TFramesDisagree, errors::TInternalError, errors::TOutputClosed,
    errors::TStopped>;

// A system error code of our own, for a name that is neither missing nor a folder but not a
// regular file either (a pipe, a device, a socket).
inline constexpr int ENotRegularFile = -1;

// The exception every part of the program raises. The front ends word its Error; what() only
// names it for a log.
class ESonoflexError : public std::runtime_error {
 public:
  explicit ESonoflexError(TError E) : std::runtime_error("Sonoflex error"), Error(std::move(E)) {}
  const TError Error;
};

[[noreturn]] void Raise(TError Error);

// Allocate() with the standard library's refusals (no memory left, or more than a container can
// hold) raised as OutOfMemory of Size bytes, so that the user is told how much was asked for.
template <class TAllocate>
decltype(auto) AllocateOrRaise(uint64_t Size, TAllocate&& Allocate) {
  try {
    return Allocate();
  } catch (const std::bad_alloc&) {
    Raise(errors::TOutOfMemory{Size});
  } catch (const std::length_error&) {
    Raise(errors::TOutOfMemory{Size});
  }
}
