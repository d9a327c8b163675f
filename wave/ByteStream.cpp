#include "wave/ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "sound/Errors.h"

TByteStream::TByteStream(TDescriptor File, std::string Name, ISystem& System)
    : System(&System), Owned(std::move(File)), Fd(Owned.Get()), FileName(std::move(Name)) {}

void TByteStream::ReadFailed(int SystemError, uint64_t At) const {
  if (SystemError == 0) Raise(errors::TFileEndsEarly{FileName, At});
  Raise(errors::TStreamRead{FileName, SystemError});
}

// Makes the Count bytes from Pos (or as many as there are) the buffer's first ones, and says
// how many there are.
size_t TByteStream::Fill(size_t Count) {
  if (Buf.empty()) Buf.resize(ReadAhead);
  if (Pos >= BufStart && Pos + Count <= BufStart + BufLen) return Count;
  if (CanSeek) {
    if (Pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max() - ReadAhead)) return 0;
    BufStart = Pos;
    BufLen = 0;
    while (BufLen < Count) {
      const ssize_t n = System->PRead(Fd, Buf.data() + BufLen, Buf.size() - BufLen,
                                      static_cast<off_t>(Base + Pos + BufLen));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ReadFailed(errno, Pos + BufLen);
      if (n == 0) break;
      BufLen += static_cast<size_t>(n);
    }
    return std::min(Count, BufLen);
  }
  // A pipe: the read-ahead always holds the bytes just before SequentialPos, [BufStart,
  // BufStart + BufLen) with BufStart + BufLen == SequentialPos. What was read before Pos is
  // gone; the rest moves to the front.
  if (Pos < BufStart) ReadFailed(ESPIPE, Pos);
  const uint64_t Kept = Pos < SequentialPos ? SequentialPos - Pos : 0;
  if (Kept > 0) std::memmove(Buf.data(), Buf.data() + (Pos - BufStart), Kept);
  BufStart = Pos;
  BufLen = static_cast<size_t>(Kept);
  while (BufLen < Count) {
    const ssize_t n = System->Read(Fd, Buf.data() + BufLen, Buf.size() - BufLen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed(errno, SequentialPos);
    if (n == 0) break;
    // Bytes before Pos that were skipped are read and dropped.
    const uint64_t Got = static_cast<uint64_t>(n);
    if (SequentialPos + Got <= Pos) {
      SequentialPos += Got;
      continue;
    }
    if (SequentialPos < Pos) {
      const size_t Drop = static_cast<size_t>(Pos - SequentialPos);
      std::memmove(Buf.data(), Buf.data() + Drop, static_cast<size_t>(n) - Drop);
      BufLen = static_cast<size_t>(n) - Drop;
    } else {
      BufLen += static_cast<size_t>(n);
    }
    SequentialPos += Got;
  }
  return std::min(Count, BufLen);
}

size_t TByteStream::Available(size_t Count) {
  return Fill(std::min(Count, ReadAhead));
}

size_t TByteStream::ReadPipeDirect(uint8_t* p, size_t Count) {
  if (Pos < BufStart) ReadFailed(ESPIPE, Pos);
  if (Pos > SequentialPos && Fill(1) == 0) return 0;  // the stream ends before Pos
  size_t Done =
      Pos < SequentialPos ? static_cast<size_t>(std::min<uint64_t>(SequentialPos - Pos, Count)) : 0;
  if (Done > 0) std::memcpy(p, Buf.data() + (Pos - BufStart), Done);
  Pos += Done;
  // Served wholly from the read-ahead: it still holds the bytes up to SequentialPos.
  if (Done == Count) return Done;
  BufStart = Pos;
  BufLen = 0;
  while (Done < Count) {
    const ssize_t n = System->Read(Fd, p + Done, std::min<size_t>(Count - Done, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed(errno, Pos);
    if (n == 0) break;
    Pos += static_cast<uint64_t>(n);
    SequentialPos = Pos;
    BufStart = Pos;
    Done += static_cast<size_t>(n);
  }
  return Done;
}

void TByteStream::ReadBuffer(void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  if (Count == 0) return;
  // Small reads come from the read-ahead; large ones go straight into the caller's memory.
  if (Count <= ReadAhead / 2 || (Pos >= BufStart && Pos + Count <= BufStart + BufLen)) {
    const size_t Have = Fill(Count);
    if (Have < Count) ReadFailed(0, Pos + Have);
    std::memcpy(p, Buf.data() + (Pos - BufStart), Count);
    Pos += Count;
    return;
  }
  if (!CanSeek) {
    // Where the pipe ends before Pos, it ends where it was read to.
    if (ReadPipeDirect(p, Count) < Count) ReadFailed(0, std::min(Pos, SequentialPos));
    return;
  }
  while (Count > 0) {
    if (Pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) ReadFailed(0, Pos);
    const ssize_t n =
        System->PRead(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Base + Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed(errno, Pos);
    if (n == 0) ReadFailed(0, Pos);
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

size_t TByteStream::ReadUpTo(void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  // A large read from a pipe goes straight into the caller's memory, as ReadBuffer's does.
  if (!CanSeek && Count > ReadAhead / 2 && !(Pos >= BufStart && Pos + Count <= BufStart + BufLen)) {
    return ReadPipeDirect(p, Count);
  }
  size_t Done = 0;
  while (Done < Count) {
    const size_t Part = Available(Count - Done);
    if (Part == 0) break;
    std::memcpy(p + Done, Buf.data() + (Pos - BufStart), Part);
    Pos += Part;
    Done += Part;
  }
  return Done;
}

std::span<const uint8_t> TByteStream::TakeHeld(size_t Count) {
  if (Pos < BufStart || Pos >= BufStart + BufLen) return {};
  const size_t Held = static_cast<size_t>(std::min<uint64_t>(BufStart + BufLen - Pos, Count));
  const std::span<const uint8_t> Bytes(Buf.data() + (Pos - BufStart), Held);
  Pos += Held;
  return Bytes;
}

TByteStream::TSpliced TByteStream::SpliceTo(int To, uint64_t& At, size_t Count) {
  for (;;) {
    auto Where = static_cast<loff_t>(At);
    const ssize_t n = System->Splice(Fd, To, &Where, Count, SPLICE_F_MOVE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {0, errno};
    Pos += static_cast<uint64_t>(n);
    SequentialPos = Pos;
    BufStart = Pos;
    BufLen = 0;
    At += static_cast<uint64_t>(n);
    return {static_cast<size_t>(n), 0};
  }
}

uint64_t TByteStream::Size() const {
  if (!CanSeek) return std::numeric_limits<uint64_t>::max();
  struct stat St;
  if (System->Fstat(Fd, &St) != 0) ReadFailed(errno, 0);
  const auto Length = static_cast<uint64_t>(St.st_size);
  return Length > Base ? Length - Base : 0;
}
