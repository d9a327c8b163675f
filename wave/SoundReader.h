// What every reader of a sound file offers, whatever its format: the sound's format and length,
// whether it is read at any position, its frames into a buffer, and the whole sound into a
// record. SoundFiles.h opens the reader a file's content calls for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"
#include "sound/SoundTags.h"

class IProgressSink;
class TSpool;

class ISoundReader {
 public:
  virtual ~ISoundReader() = default;

  // The format the frames are read in, as a sound record holds them.
  virtual TSoundFormat Format() const = 0;
  // False for a pipe whose writer could not know the length: the sound runs to its end, and is
  // read front to back by ReadFramesUpTo only.
  virtual bool LengthKnown() const = 0;
  // The whole frames of the sound; 0 while LengthKnown() is false.
  virtual uint64_t FrameCount() const = 0;
  // The bytes after the last whole frame (a WAVE data chunk may end in part of one); empty
  // while LengthKnown() is false.
  virtual std::vector<uint8_t> Tail() = 0;
  // How many bytes Tail() gives, without reading them.
  virtual size_t TailSize() const = 0;
  // Whether frames are read at any position; if not, front to back, each read starting at or
  // after where the one before it started.
  virtual bool RandomAccess() const = 0;

  // Frames [First, First + Count) into Out, Count x Format().FrameBytes() bytes.
  virtual void ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) = 0;
  // The same up to the sound's end: says how many whole frames there were, fewer than Count
  // only there.
  virtual uint64_t ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) = 0;

  // The whole sound, with the gauge showing how far it got; on failure Sound is untouched.
  virtual void ReadSound(TSoundData& Sound, IProgressSink& Gauge) = 0;

  // Copies the sound from its start to Spool, front to back, and says how many bytes: its
  // frames and tail, or whole frames up to the end where the length is not known. Memory stays
  // at one block whatever the size. This one reads frames and writes them; a reader that can
  // pass its bytes through unchanged does better.
  virtual uint64_t CopyTo(TSpool& Spool, IProgressSink& Progress);

  // The tags the file holds (title, artist, ...); none where its format has no place for them.
  virtual TSoundTags Tags() const { return {}; }

  // The name as given, for messages.
  virtual const std::string& Name() const = 0;
  // Whether the input is the regular file that descriptor Fd is open on too.
  virtual bool SameFile(int Fd) const = 0;
};
