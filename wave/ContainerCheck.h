// The containers of the formats libsndfile reads, walked before the library sees them: the
// library takes a file cut short for a shorter sound, and a header that claims what the file
// cannot hold for the truth. Every chunk, block, page, tag and frame header must lie within the
// file, the fields the sound's layout is made of must say what a sound can be, and the data must
// be as long as its frames need; a fault is raised in the format's own terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class IProgressSink;
class TByteStream;

// What the walk learnt that the reader holds the library's answers to.
struct TContainerFacts {
  std::string Kind;  // the format's name, more precise where the walk tells ("Ogg Vorbis")
  // Ogg: the frames the last page's granule position counts (less Opus's pre-skip; at 48 kHz
  // for Opus, whatever rate it decodes at).
  std::optional<uint64_t> OggFrames;
  // The DESCRIPTION of a FLAC or Ogg file's Vorbis comment: ffmpeg writes a comment so, and
  // the library reads only COMMENT.
  std::string Description;
  // FLAC: where the frames begin, and what STREAMINFO says of them.
  struct TFlac {
    uint64_t FramesAt = 0;
    uint64_t Total = 0;  // 0: not known
    unsigned MinBlock = 0, MaxBlock = 0, MaxFrameBytes = 0, Channels = 0, Bits = 0;
    uint32_t Rate = 0;
  };
  std::optional<TFlac> Flac;
};

// Walks In (a file or a spooled pipe) as the format Kind the first bytes showed ("WAVE",
// "FLAC", "Ogg", "AIFF", "CAF", "W64", "MP3"; others pass unwalked) and raises the first fault,
// naming Name. Pump, when given, keeps the window live on a long walk.
TContainerFacts CheckContainer(TByteStream& In, const std::string& Name, const std::string& Kind,
                               IProgressSink* Pump);

// The frames a FLAC file's last frame ends at: its first sample plus its block size, where the
// bytes from a frame header that checks to the file's end are one whole frame (its CRC-16 holds);
// nothing where no such frame ends the file (a tag after it, or a cut).
std::optional<uint64_t> FlacFramesHeld(TByteStream& In, const TContainerFacts::TFlac& Flac);
