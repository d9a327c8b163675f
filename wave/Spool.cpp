#include "wave/Spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "sound/Errors.h"
#include "wave/Descriptor.h"

namespace {

// The spool is named by its folder: the file itself has no name to give.
std::string SpoolFolder() {
  const char* Dir = std::getenv("TMPDIR");
  return Dir && *Dir ? Dir : "/tmp";
}

// Unnamed and never to be linked; where the file system has no such files, a private name that
// is removed at once.
TDescriptor OpenSpool(const std::string& Dir, ISystem& System) {
  TDescriptor File(System.Open(Dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (!File && NoUnnamedFiles(errno)) {
    std::string Pattern = Dir + "/.sonoflex-spool-XXXXXX";
    File.Reset(mkostemp(Pattern.data(), O_CLOEXEC));
    if (File) unlink(Pattern.c_str());
  }
  if (!File) Raise(errors::TSpoolFailed{Dir, errors::TSpoolStep::Create, errno});
  return File;
}

}  // namespace

TSpool::TSpool(ISystem& System)
    : TByteStream(OpenSpool(SpoolFolder(), System), SpoolFolder(), System) {}

void TSpool::ReadFailed(int SystemError, uint64_t) const {
  Raise(errors::TSpoolFailed{Name(), errors::TSpoolStep::Read, SystemError});
}

void TSpool::WriteFailed(int SystemError) const {
  Raise(errors::TSpoolFailed{Name(), errors::TSpoolStep::Write, SystemError});
}

void TSpool::WriteBuffer(const void* Buffer, size_t Count) {
  Forget();
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const ssize_t n =
        System->PWrite(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) WriteFailed(n < 0 ? errno : EIO);
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

size_t TSpool::MoveFrom(TByteStream& From, size_t Count) {
  // What From's read-ahead holds goes first, by hand.
  const auto Held = From.TakeHeld(Count);
  if (!Held.empty()) WriteBuffer(Held.data(), Held.size());
  size_t Done = Held.size();
  if (From.AtPipeFront()) {
    Forget();
    while (Done < Count) {
      const auto [n, Error] = From.SpliceTo(Fd, Pos, Count - Done);
      if (Error == EINVAL || Error == ENOSYS) break;  // by hand, below
      if (Error != 0) WriteFailed(Error);
      if (n == 0) return Done;
      Done += n;
    }
  }
  uint8_t Block[64 * 1024];
  while (Done < Count) {
    const size_t n = From.ReadUpTo(Block, std::min(sizeof Block, Count - Done));
    if (n == 0) break;
    WriteBuffer(Block, n);
    Done += n;
  }
  return Done;
}
