// What every writer of a sound file offers, whatever its format: it begins with the sound's
// format (and its size, where that is known), takes the sound's bytes front to back, and puts
// the file in place atomically at Commit. SoundFiles.h makes the writer a name or an option
// calls for.
#pragma once

#include <cstddef>
#include <cstdint>

class IProgressSink;

class ISoundWriter {
 public:
  virtual ~ISoundWriter() = default;

  // The next Count bytes of the sound: whole frames, but for the sound's last bytes.
  virtual void Write(const uint8_t* Bytes, size_t Count) = 0;
  // Makes the file durable and puts it in place of the old one, or fails and leaves the old
  // one as it was. A writer destroyed before its Commit leaves nothing behind.
  virtual void Commit(IProgressSink& Sink) = 0;
  // How many samples had to be clipped (or were not numbers) to fit the file's sample type.
  virtual uint64_t Clipped() const { return 0; }
};
