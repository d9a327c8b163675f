// Errors as values: what went wrong (a kind) and its details (the file, the system's error code,
// the sizes, the chunk and offset), carried from where it arises to the front ends, which word it
// in their language. The window shows the first line as the user has always seen it, and the
// reason below it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

enum class TErrorKind {
  // Messages the user has always seen, word for word.
  CannotOpenFile,    // Path, SystemError
  CannotCreateFile,  // Path, SystemError
  StreamRead,        // SystemError, or Offset (the file ends there), or Chunk + Size + Present
  StreamWrite,       // SystemError
  OutOfMemory,       // Size: the bytes asked for
  InvalidFloatingPointOperation,
  FloatingPointDivisionByZero,
  // The WAVE reader's refusals.
  FileTooShort,            // Size: the file's length
  NotRiff,                 // Chunk: what the file begins with
  BigEndianRiff,           // Chunk: "RIFX"
  NotWave,                 // Chunk: the form type
  NoFormatChunk,           //
  DataBeforeFormat,        //
  NoDataChunk,             //
  FormatChunkTooShort,     // Size
  UnsupportedFormat,       // Value: FormatTag
  ExtensibleTooShort,      // Size
  UnsupportedSubFormat,    // Value: the sub-format's tag, Text: its GUID, Known: a standard GUID
  NoChannels,              //
  UnsupportedBits,         // Value: BitsPerSample
  BadBlockAlign,           // Channels, Bits, Value: BlockAlign
  ValidBitsPastContainer,  // Value: valid bits, Bits: container bits
  ZeroSampleRate,          //
  FrameTooWide,            // Value: bytes per frame, Channels, Bits
  ByteRateTooLarge,        // Value: SampleRate x BlockAlign
  Ds64Missing,             // Chunk: "RF64" or "BW64"
  // Our own limits.
  BadFactor,        // Value
  TooManyFrames,    // Value: frames, Size: bytes a frame, Bits: the factor that overflows
  NoFileName,       //
  // A transform chain asked for what it cannot give; the program's own fault, never the file's.
  FramesOutOfRange,  // Value: the first frame, Size: how many, Present: the frames there are
  NoFrameSource,     //
};

// A system error code of our own, for a name that is neither missing nor a folder but not a
// regular file either (a pipe, a device, a socket).
inline constexpr int ENotRegularFile = -1;

struct TError {
  TErrorKind Kind;
  std::string Path = {};
  int SystemError = 0;
  std::optional<uint64_t> Offset = {};
  std::string Chunk = {};
  uint64_t Size = 0;
  uint64_t Present = 0;
  uint64_t Value = 0;
  unsigned Channels = 0;
  unsigned Bits = 0;
  std::string Text = {};
  bool Known = false;
};

enum class TLanguage { English, Russian };

// How the messages the user has always seen ("Cannot open file PATH", "Stream read error", ...)
// are worded: as they always were, in either language (the window), or in the language like
// every other text (the batch program).
enum class TClassicTexts { AsAlways, Translated };

// The error's message: one line.
std::string ErrorMessage(const TError& Error, TLanguage Language,
                         TClassicTexts Classic = TClassicTexts::AsAlways);
// Why, in a few words (the system's error, the size asked for, the chunk and offset); empty when
// the message says it all.
std::string ErrorReason(const TError& Error, TLanguage Language);
// The system's error code in words: our own short Russian table of the usual ones, and the C
// library's English text.
std::string SystemErrorText(int Code, TLanguage Language);

// The exception every part of the program raises; what() is the Russian message.
class ESonoflexError : public std::runtime_error {
 public:
  explicit ESonoflexError(TError Error);
  const TError Error;
};

[[noreturn]] void Raise(TError Error);
