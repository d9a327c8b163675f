// What a chain of transforms reads: a sound served by ranges of whole frames. It lives here,
// beneath both the file layer (whose readers serve a file's frames this way) and the
// transforms (whose stages serve and read them), so that neither needs the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/AudioFormat.h"

// A sound served by ranges of whole frames. Its bytes are its frames 0 .. FrameCount() - 1,
// followed by Tail(), the bytes of a trailing partial frame.
class IFrameSource {
 public:
  virtual ~IFrameSource() = default;

  virtual TSoundFormat Format() const = 0;
  virtual uint64_t FrameCount() const = 0;

  // Writes frames [First, First + Count) to Out, Count x FrameSize() bytes. A range past
  // FrameCount() raises FramesOutOfRange. Any range may be read, in any order.
  virtual void Read(uint64_t First, uint64_t Count, uint8_t* Out) = 0;

  // The bytes after the last whole frame: fewer than a frame, usually none.
  virtual std::vector<uint8_t> Tail() = 0;

  // Frames [First, First + Count) where they already lie in memory, for a stage to work on in
  // place; null when they must be read.
  virtual const uint8_t* View(uint64_t First, uint64_t Count) {
    (void)First;
    (void)Count;
    return nullptr;
  }

  // False for a sound whose end shows only when it is reached (a pipe whose writer could not
  // say how long it is): it is served front to back by ReadUpTo alone, FrameCount is the
  // frames seen so far and Tail is empty. Fixed for the source's life.
  virtual bool LengthKnown() const { return true; }

  // False where going back costs a pass from the start (a library's stream, a pipe): what
  // reads such a source out of order spools it first, once. Fixed for the source's life.
  virtual bool RandomAccess() const { return true; }

  // Samples that had to be clipped to fit the format in making the frames served so far, here
  // and in the sources this one reads: a stage that computes in floating point may overshoot
  // an integer's range.
  virtual uint64_t Clipped() const { return 0; }

  // Writes the frames of [First, First + Count) that exist to Out and says how many there
  // were: fewer than Count only where the sound ends.
  virtual uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out);

  size_t FrameSize() const { return Format().FrameBytes(); }

 protected:
  // Raises FramesOutOfRange unless [First, First + Count) lies within FrameCount().
  void CheckRange(uint64_t First, uint64_t Count) const;
};
