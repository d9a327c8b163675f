/*
 * Writes, and reads back what was written, at Base plus Position through the system's positioned
 * calls, advancing Position by each byte moved.
 */
#include "wave/OutputStream.h"

#include <algorithm>
#include <cerrno>

#include "sound/Errors.h"

void TOutputStream::Unwritable(int SystemError) const {
  Raise(errors::TStreamWrite{FileName, SystemError});
}

void TOutputStream::WriteAt(const void* Buffer, size_t Count) {
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    // Each call asks for at most 1 GiB, and a short write loops on the rest.
    const ssize_t n =
        System->PWrite(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Base + Pos));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is raised as EIO.
    if (n <= 0) Unwritable(n < 0 ? errno : EIO);
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

size_t TOutputStream::ReadBackUpTo(void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  size_t Done = 0;
  while (Done < Count) {
    const ssize_t n = System->PRead(Fd, p + Done, std::min<size_t>(Count - Done, 1u << 30),
                                    static_cast<off_t>(Base + Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Raise(errors::TStreamRead{FileName, errno});
    // End of file stops the loop, so fewer than Count bytes come back only at the end.
    if (n == 0) break;
    Pos += static_cast<uint64_t>(n);
    Done += static_cast<size_t>(n);
  }
  return Done;
}
