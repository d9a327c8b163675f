#include "wave/ReadStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sound/Errors.h"
#include "wave/Descriptor.h"

namespace {

[[noreturn]] void CannotOpen(const std::string& Name, int Code) {
  Raise(errors::TCannotOpenFile{Name, Code});
}

}  // namespace

bool NamesStandardInput(const std::string& Name) {
  for (const char* Alias : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    if (Name == Alias) return true;
  }
  return false;
}

TReadStream::TReadStream(const std::string& Name, TInput Input, ISystem& System)
    : TByteStream(Name, System) {
  struct stat St;
  switch (Input) {
    case TInput::File:
      // Non-blocking, so a named pipe cannot hang the open; only regular files are sounds.
      Owned.Reset(System.Open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
      Fd = Owned.Get();
      if (Fd < 0) CannotOpen(Name, errno);
      if (System.Fstat(Fd, &St) != 0) CannotOpen(Name, errno);
      if (!S_ISREG(St.st_mode)) CannotOpen(Name, NotRegular(St.st_mode));
      if (System.Fcntl(Fd, F_SETFL, System.Fcntl(Fd, F_GETFL, 0) & ~O_NONBLOCK) != 0) {
        CannotOpen(Name, errno);
      }
      return;
    case TInput::StandardInput:
      Fd = STDIN_FILENO;
      if (System.Fstat(Fd, &St) != 0) CannotOpen(Name, errno);
      CanSeek = S_ISREG(St.st_mode);
      if (CanSeek) {
        const off_t At = System.Lseek(Fd, 0, SEEK_CUR);
        Base = At > 0 ? static_cast<uint64_t>(At) : 0;
      }
      // A larger pipe lets the writer run ahead with fewer switches between the two; where
      // the system refuses, the pipe stays as it is.
      if (S_ISFIFO(St.st_mode)) (void)System.Fcntl(Fd, F_SETPIPE_SZ, 1 << 20);
      return;
  }
}

bool TReadStream::SameFile(int Other) const {
  struct stat Mine, Theirs;
  return System->Fstat(Fd, &Mine) == 0 && fstat(Other, &Theirs) == 0 && S_ISREG(Mine.st_mode) &&
         S_ISREG(Theirs.st_mode) && Mine.st_dev == Theirs.st_dev && Mine.st_ino == Theirs.st_ino;
}
