// The formats sound files are written in, one row each, and how a name tells which: the table
// that the writers, the batch program's --type and help and the save dialog's filter all read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sound/SoundTags.h"

// The formats sound files are written in.
enum class TFileType { Wave, Flac, OggVorbis, Opus, Mp3, Aiff };

// One row per format: the one table that the batch program's --type and help, the save
// dialog's filter and the writers read.
struct TFileTypeInfo {
  TFileType Type;
  const char* Word;                         // what --type takes
  const char* Label;                        // the format's name as people know it
  std::span<const char* const> Extensions;  // lower case, with the dot; the first is added
  const char* Mime;
  // Lossy formats trade sound for size; the others keep every sample as it is.
  bool Lossy;
  // What --quality means, from 0 to 1, and the value a listener would choose; none: nothing
  // to choose (WAVE, AIFF). FLAC's is how hard it compresses, the sound being the same.
  std::optional<double> DefaultQuality;
  // Whether it can be written front to back, to a pipe: a header finished only at the end
  // (AIFF's) cannot.
  bool Streams;
  // The only sample rates it holds, rising; empty: any.
  std::span<const uint32_t> Rates = {};
  // The rate a sound of any other is resampled to, as the type's own tools do (opusenc takes
  // everything else to 48 kHz); 0: the nearest it holds above (no detail of the sound is lost),
  // or its highest where none is above.
  uint32_t Resamples = 0;

  // The rate a sound of Rate is written at: Rate itself where the type holds it, else the one
  // the rule above gives. The window and the batch program resample to it before they write.
  uint32_t RateFor(uint32_t Rate) const;
  // The rates it holds as a list to read ("8000, 12000, 16000").
  std::string RateList() const;
};

std::span<const TFileTypeInfo> FileTypes();
const TFileTypeInfo& FileTypeInfo(TFileType Type);
// The row whose word (--type) or one of whose extensions (with or without its dot) is Name,
// in any case; null when none is.
const TFileTypeInfo* FindFileType(std::string_view Name);
// The extensions of every type, as a list to read (".wav, .wave, .flac, ...").
std::string KnownExtensions();

// What a writer is asked for beside the format: the type (by default the one the name calls
// for), the quality of a type that has one (its default when none), and the tags to carry over
// where the type holds them.
struct TWriteOptions {
  std::optional<TFileType> Type;
  std::optional<double> Quality;
  TSoundTags Tags;
};

// The extension of the last part of Name, dot included ("" when it has none).
std::string_view ExtensionOf(std::string_view Name);
// The type a file named Name is written in: the one its extension names, WAVE when it has no
// extension (as "-" and /dev/stdout have none); none for an extension no type has.
std::optional<TFileType> FileTypeForName(const std::string& Name);

// Whether a and b are the same text, the letters A to Z in either case.
bool SameLetters(std::string_view a, std::string_view b);
