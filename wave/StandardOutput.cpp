#include "wave/StandardOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool NamesStandardOutput(const std::string& Name) {
  for (const char* Alias : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    if (Name == Alias) return true;
  }
  struct stat Out, Named;
  return fstat(STDOUT_FILENO, &Out) == 0 && stat(Name.c_str(), &Named) == 0 &&
         Out.st_dev == Named.st_dev && Out.st_ino == Named.st_ino;
}

TStandardOutput::TStandardOutput(const std::string& Name, ISystem& System)
    : TOutputStream(Name, System) {
  Fd = STDOUT_FILENO;
  // One opened for appending writes at its end whatever the position says: it is written front
  // to back, as a pipe.
  struct stat St;
  const int Flags = System.Fcntl(Fd, F_GETFL, 0);
  const off_t At = System.Lseek(Fd, 0, SEEK_CUR);
  CanSeek = Flags >= 0 && (Flags & O_APPEND) == 0 && At >= 0 && System.Fstat(Fd, &St) == 0 &&
            S_ISREG(St.st_mode);
  if (CanSeek) {
    Base = static_cast<uint64_t>(At);
    ReadBack = (Flags & O_ACCMODE) == O_RDWR;
  }
}

void TStandardOutput::WriteBuffer(const void* Buffer, size_t Count) {
  // Written where its own position is, unless we went back (to a header).
  if (CanSeek && Pos != Extent) {
    WriteAt(Buffer, Count);
  } else {
    const auto* p = static_cast<const char*>(Buffer);
    while (Count > 0) {
      const ssize_t n = System->Write(Fd, p, std::min<size_t>(Count, 1u << 30));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Unwritable(n < 0 ? errno : EIO);
      p += n;
      Pos += static_cast<uint64_t>(n);
      Count -= static_cast<size_t>(n);
      Extent = Pos;
    }
  }
  // What writes to standard output after us goes after our bytes, not over them.
  if (CanSeek && Pos > Extent) {
    if (System->Lseek(Fd, static_cast<off_t>(Base + Pos), SEEK_SET) < 0) Unwritable(errno);
    Extent = Pos;
  }
}
