#include "wave/FileUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <random>
#include <system_error>

#include "sound/Errors.h"
#include "sound/Progress.h"

namespace {

[[noreturn]] void CannotOpen(const std::string& Name, int Code) {
  Raise(errors::TCannotOpenFile{Name, Code});
}
[[noreturn]] void CannotCreate(const std::string& Name, int Code) {
  Raise(errors::TCannotCreateFile{Name, Code});
}

// What a name that is there but not a regular file is, as a system error.
int NotRegular(mode_t Mode) {
  return S_ISDIR(Mode) ? EISDIR : ENotRegularFile;
}

std::string DirName(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string BaseName(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The file a save must replace: a symbolic link is replaced through, so the file it points to
// gets the new contents and the link stays a link.
std::string FollowLinks(std::string Path) {
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat St;
    if (lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Path;
    std::string Link(PATH_MAX, '\0');
    const ssize_t n = readlink(Path.c_str(), Link.data(), Link.size());
    if (n <= 0) return Path;
    Link.resize(static_cast<size_t>(n));
    Path = Link.front() == '/' ? Link : DirName(Path) + "/" + Link;
  }
  return Path;
}

// A hidden name beside the target, short enough to stay within NAME_MAX whatever its name.
std::string HiddenName(const std::string& Target) {
  static thread_local std::mt19937_64 Random(std::random_device{}());
  std::string Name(1, '.');
  Name.append(BaseName(Target), 0, 100);
  Name.append(".sonoflex-").append(std::to_string(Random() % 1000000000)).append(".tmp");
  return Name;
}

// The named temporary file of a save, removed should INT, TERM or HUP end the program before
// the save does. Only the handler reads it, and a save sets it before it installs the handler.
char PendingTemp[PATH_MAX + 1];
struct sigaction PreviousActions[3];
constexpr int CleanedSignals[3] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingTemp(int Signal) {
  unlink(PendingTemp);
  signal(Signal, SIG_DFL);
  raise(Signal);
}

void GuardPendingTemp(const std::string& Path) {
  const size_t n = std::min(Path.size(), sizeof PendingTemp - 1);
  std::memcpy(PendingTemp, Path.data(), n);
  PendingTemp[n] = '\0';
  struct sigaction Action {};
  Action.sa_handler = RemovePendingTemp;
  sigemptyset(&Action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    struct sigaction Old {};
    sigaction(CleanedSignals[i], nullptr, &Old);
    PreviousActions[i] = Old;
    // A signal the program ignores stays ignored.
    if (Old.sa_handler != SIG_IGN) sigaction(CleanedSignals[i], &Action, nullptr);
  }
}

void ReleasePendingTemp() {
  for (int i = 0; i < 3; ++i) sigaction(CleanedSignals[i], &PreviousActions[i], nullptr);
  PendingTemp[0] = '\0';
}

bool NoUnnamedFiles(int Code) {
  return Code == EOPNOTSUPP || Code == EISDIR || Code == EINVAL;
}

}  // namespace

int TDescriptor::Close() {
  if (Fd < 0) return 0;
  const int Code = close(std::exchange(Fd, -1)) == 0 ? 0 : errno;
  return Code;
}

void TDescriptor::Reset(int New) {
  if (Fd >= 0) close(Fd);
  Fd = New;
}

bool NamesStandardOutput(const std::string& Name) {
  for (const char* Alias : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    if (Name == Alias) return true;
  }
  struct stat Out, Named;
  return fstat(STDOUT_FILENO, &Out) == 0 && stat(Name.c_str(), &Named) == 0 &&
         Out.st_dev == Named.st_dev && Out.st_ino == Named.st_ino;
}

TFileStream::TFileStream(const std::string& Name, TFileMode Mode, TTemporary Temporary)
    : Mode(Mode), FileName(Name) {
  struct stat St;
  switch (Mode) {
    case TFileMode::OpenRead: {
      // Non-blocking, so a named pipe cannot hang the open; only regular files are sounds.
      Owned.Reset(open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      Fd = Owned.Get();
      if (Fd < 0) CannotOpen(Name, errno);
      if (fstat(Fd, &St) != 0) CannotOpen(Name, errno);
      if (!S_ISREG(St.st_mode)) CannotOpen(Name, NotRegular(St.st_mode));
      if (fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK) != 0) CannotOpen(Name, errno);
      return;
    }
    case TFileMode::StandardInput:
      Fd = STDIN_FILENO;
      if (fstat(Fd, &St) != 0) CannotOpen(Name, errno);
      CanSeek = S_ISREG(St.st_mode);
      if (CanSeek) {
        const off_t At = lseek(Fd, 0, SEEK_CUR);
        Base = At > 0 ? static_cast<uint64_t>(At) : 0;
      }
      // A larger pipe lets the writer run ahead with fewer switches between the two; where
      // the system refuses, the pipe stays as it is.
      if (S_ISFIFO(St.st_mode)) (void)fcntl(Fd, F_SETPIPE_SZ, 1 << 20);
      return;
    case TFileMode::StandardOutput: {
      Fd = STDOUT_FILENO;
      // A regular file is written from where the shell left its position, and can be gone back
      // to, so a header gets its sizes there as in a file of our own. One opened for appending
      // writes at its end whatever the position says: it is written front to back, as a pipe.
      const int Flags = fcntl(Fd, F_GETFL);
      const off_t At = lseek(Fd, 0, SEEK_CUR);
      CanSeek = Flags >= 0 && (Flags & O_APPEND) == 0 && At >= 0 && fstat(Fd, &St) == 0 &&
                S_ISREG(St.st_mode);
      if (CanSeek) {
        Base = static_cast<uint64_t>(At);
        ReadBack = (Flags & O_ACCMODE) == O_RDWR;
      }
      return;
    }
    case TFileMode::Spool:
      OpenSpool();
      return;
    case TFileMode::CreateReplacing:
      break;
  }

  if (Name.empty()) CannotCreate(Name, ENOENT);
  Target = FollowLinks(Name);
  // A name that cannot be looked up (a loop of links, a file where a folder should be) is
  // refused before anything is created, as cp refuses it.
  const int Looked = stat(Target.c_str(), &St) == 0 ? 0 : errno;
  if (Looked != 0 && Looked != ENOENT) CannotCreate(Name, Looked);
  Existed = Looked == 0;
  // Only a regular file is replaced: renaming over a directory fails, and over a device or a
  // pipe it would swap a system file for a sound.
  if (Existed && !S_ISREG(St.st_mode)) CannotCreate(Name, NotRegular(St.st_mode));
  // A file the user may not write is not replaced behind their back, as cp and shells refuse
  // it too; the folder's permission alone would allow the rename.
  if (Existed && faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) {
    CannotCreate(Name, errno);
  }
  Folder.Reset(open(DirName(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Folder) CannotCreate(Name, errno);
  // Mode 0666 lets the umask decide, as for any file the user creates.
  if (Temporary == TTemporary::Unnamed) {
    Owned.Reset(openat(Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!Owned && !NoUnnamedFiles(errno)) CannotCreate(Name, errno);
  }
  if (!Owned) {
    for (int Attempt = 0; Attempt < 100 && !Owned; ++Attempt) {
      TempName = HiddenName(Target);
      Owned.Reset(
          openat(Folder.Get(), TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!Owned && errno != EEXIST) break;
    }
    if (!Owned) {
      const int Code = errno;
      TempName.clear();
      CannotCreate(Name, Code);
    }
    GuardPendingTemp(DirName(Target) + "/" + TempName);
  }
  Fd = Owned.Get();
  if (Existed) {
    // The replaced file keeps its owner (where we may set it) and its permission bits.
    (void)!fchown(Fd, St.st_uid, St.st_gid);
    (void)!fchmod(Fd, St.st_mode & 07777);
  }
}

void TFileStream::OpenSpool() {
  const char* Dir = std::getenv("TMPDIR");
  if (!Dir || !*Dir) Dir = "/tmp";
  FileName = Dir;
  // Unnamed and never to be linked; where the file system has no such files, a private name
  // that is removed at once.
  Owned.Reset(open(Dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (!Owned && NoUnnamedFiles(errno)) {
    std::string Pattern = std::string(Dir) + "/.sonoflex-spool-XXXXXX";
    Owned.Reset(mkostemp(Pattern.data(), O_CLOEXEC));
    if (Owned) unlink(Pattern.c_str());
  }
  if (!Owned) Raise(errors::TSpoolFailed{FileName, errors::TSpoolStep::Create, errno});
  Fd = Owned.Get();
}

TFileStream::~TFileStream() {
  if (!TempName.empty()) {
    unlinkat(Folder.Get(), TempName.c_str(), 0);
    ReleasePendingTemp();
  }
}

void TFileStream::ReadFailed(int SystemError, uint64_t At) const {
  if (Mode == TFileMode::Spool) {
    Raise(errors::TSpoolFailed{FileName, errors::TSpoolStep::Read, SystemError});
  }
  if (SystemError == 0) Raise(errors::TFileEndsEarly{FileName, At});
  Raise(errors::TStreamRead{FileName, SystemError});
}

void TFileStream::Unwritable(int SystemError) const {
  // The spool is named by its folder: the file itself has no name to give.
  if (Mode == TFileMode::Spool) {
    Raise(errors::TSpoolFailed{FileName, errors::TSpoolStep::Write, SystemError});
  }
  Raise(errors::TStreamWrite{FileName, SystemError});
}

bool TFileStream::SameFile(int Other) const {
  struct stat Mine, Theirs;
  return fstat(Fd, &Mine) == 0 && fstat(Other, &Theirs) == 0 && S_ISREG(Mine.st_mode) &&
         S_ISREG(Theirs.st_mode) && Mine.st_dev == Theirs.st_dev && Mine.st_ino == Theirs.st_ino;
}

// Makes the Count bytes from Pos (or as many as there are) the buffer's first ones, and says
// how many there are.
size_t TFileStream::Fill(size_t Count) {
  if (Buf.empty()) Buf.resize(ReadAhead);
  if (Pos >= BufStart && Pos + Count <= BufStart + BufLen) return Count;
  if (CanSeek) {
    if (Pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max() - ReadAhead)) return 0;
    BufStart = Pos;
    BufLen = 0;
    while (BufLen < Count) {
      const ssize_t n = pread(Fd, Buf.data() + BufLen, Buf.size() - BufLen,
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
    const ssize_t n = read(Fd, Buf.data() + BufLen, Buf.size() - BufLen);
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

size_t TFileStream::Available(size_t Count) {
  return Fill(std::min(Count, ReadAhead));
}

void TFileStream::ReadBuffer(void* Buffer, size_t Count) {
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
    // First what the read-ahead holds, then the pipe itself.
    if (Pos < BufStart) ReadFailed(ESPIPE, Pos);
    if (Pos > SequentialPos && Fill(1) == 0) ReadFailed(0, SequentialPos);
    const size_t Held = Pos < SequentialPos
                            ? static_cast<size_t>(std::min<uint64_t>(SequentialPos - Pos, Count))
                            : 0;
    if (Held > 0) std::memcpy(p, Buf.data() + (Pos - BufStart), Held);
    p += Held;
    Pos += Held;
    Count -= Held;
    // Served wholly from the read-ahead: it still holds the bytes up to SequentialPos.
    if (Count == 0) return;
    BufStart = Pos;
    BufLen = 0;
    while (Count > 0) {
      const ssize_t n = read(Fd, p, std::min<size_t>(Count, 1u << 30));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ReadFailed(errno, Pos);
      if (n == 0) ReadFailed(0, Pos);
      p += n;
      Pos += static_cast<uint64_t>(n);
      SequentialPos = Pos;
      BufStart = Pos;
      Count -= static_cast<size_t>(n);
    }
    return;
  }
  while (Count > 0) {
    if (Pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) ReadFailed(0, Pos);
    const ssize_t n =
        pread(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Base + Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed(errno, Pos);
    if (n == 0) ReadFailed(0, Pos);
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

size_t TFileStream::ReadUpTo(void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  size_t Done = 0;
  // A large read from a pipe goes straight into the caller's memory, as ReadBuffer's does,
  // after what the read-ahead holds.
  if (!CanSeek && Count > ReadAhead / 2 && !(Pos >= BufStart && Pos + Count <= BufStart + BufLen)) {
    if (Pos < BufStart) ReadFailed(ESPIPE, Pos);
    if (Pos > SequentialPos && Fill(1) == 0) return 0;  // the stream ends before Pos
    Done = Pos < SequentialPos ? static_cast<size_t>(std::min<uint64_t>(SequentialPos - Pos, Count))
                               : 0;
    if (Done > 0) std::memcpy(p, Buf.data() + (Pos - BufStart), Done);
    Pos += Done;
    if (Done == Count) return Done;
    BufStart = Pos;
    BufLen = 0;
    while (Done < Count) {
      const ssize_t n = read(Fd, p + Done, std::min<size_t>(Count - Done, 1u << 30));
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
  while (Done < Count) {
    const size_t Part = Available(Count - Done);
    if (Part == 0) break;
    std::memcpy(p + Done, Buf.data() + (Pos - BufStart), Part);
    Pos += Part;
    Done += Part;
  }
  return Done;
}

size_t TFileStream::MoveTo(TFileStream& To, size_t Count) {
  // What the read-ahead holds goes first, by hand.
  size_t Done = 0;
  if (Pos >= BufStart && Pos < BufStart + BufLen) {
    const size_t Held = static_cast<size_t>(std::min<uint64_t>(BufStart + BufLen - Pos, Count));
    To.WriteBuffer(Buf.data() + (Pos - BufStart), Held);
    Pos += Held;
    Done += Held;
  }
  if (!CanSeek && Pos == SequentialPos && To.Mode != TFileMode::StandardOutput) {
    To.BufLen = 0;
    while (Done < Count) {
      auto At = static_cast<loff_t>(To.Pos);
      const ssize_t n = splice(Fd, nullptr, To.Fd, &At, Count - Done, SPLICE_F_MOVE);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) break;  // by hand, below
      if (n < 0) To.Unwritable(errno);
      if (n == 0) return Done;
      Pos += static_cast<uint64_t>(n);
      SequentialPos = Pos;
      BufStart = Pos;
      BufLen = 0;
      To.Pos += static_cast<uint64_t>(n);
      Done += static_cast<size_t>(n);
    }
  }
  uint8_t Block[64 * 1024];
  while (Done < Count) {
    const size_t n = ReadUpTo(Block, std::min(sizeof Block, Count - Done));
    if (n == 0) break;
    To.WriteBuffer(Block, n);
    Done += n;
  }
  return Done;
}

void TFileStream::WriteBuffer(const void* Buffer, size_t Count) {
  BufLen = 0;  // a read-ahead of what is being overwritten would be stale
  // The disk starts on what is written while the rest is still being made, so the final sync
  // has little left to wait for.
  constexpr uint64_t WritebackStep = uint64_t{8} << 20;
  if (Mode == TFileMode::CreateReplacing && Pos >= WrittenBack + WritebackStep) {
    sync_file_range(Fd, static_cast<off_t>(WrittenBack), static_cast<off_t>(Pos - WrittenBack),
                    SYNC_FILE_RANGE_WRITE);
    WrittenBack = Pos;
  }
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const size_t Part = std::min<size_t>(Count, 1u << 30);
    // Standard output is written where its own position is, unless we went back (to a header).
    const bool AtEnd = Mode == TFileMode::StandardOutput && (!CanSeek || Pos == Extent);
    const ssize_t n =
        AtEnd ? write(Fd, p, Part) : pwrite(Fd, p, Part, static_cast<off_t>(Base + Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Unwritable(n < 0 ? errno : EIO);
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
    if (AtEnd) Extent = Pos;
  }
  // What writes to standard output after us goes after our bytes, not over them.
  if (Mode == TFileMode::StandardOutput && CanSeek && Pos > Extent) {
    if (lseek(Fd, static_cast<off_t>(Base + Pos), SEEK_SET) < 0) Unwritable(errno);
    Extent = Pos;
  }
}

uint64_t TFileStream::Size() const {
  if (!CanSeek) return std::numeric_limits<uint64_t>::max();
  struct stat St;
  if (fstat(Fd, &St) != 0) ReadFailed(errno, 0);
  const auto Length = static_cast<uint64_t>(St.st_size);
  return Length > Base ? Length - Base : 0;
}

void TFileStream::Commit(IProgressSink& Sink) {
  if (Mode != TFileMode::CreateReplacing) return;
  // Bytes skipped as holes at the end still count towards the file's length.
  struct stat St;
  if (fstat(Fd, &St) != 0) Unwritable(errno);
  if (static_cast<uint64_t>(St.st_size) < Pos && ftruncate(Fd, static_cast<off_t>(Pos)) != 0) {
    Unwritable(errno);
  }
  // fsync can take seconds on a slow disk; it runs aside while the window stays live. Where no
  // thread can be started, it runs here.
  int Code = 0;
  try {
    auto Synced = std::async(std::launch::async, [Fd = Fd] { return fsync(Fd) == 0 ? 0 : errno; });
    while (Synced.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      Sink.ProcessMessages();
    }
    Code = Synced.get();
  } catch (const std::system_error&) {
    Code = fsync(Fd) == 0 ? 0 : errno;
  }
  if (Code != 0) Unwritable(Code);

  const std::string Leaf = BaseName(Target);
  if (TempName.empty()) {
    // The unnamed file gets its name only now, complete and on disk: straight away as the
    // target when there is none yet, else as a hidden name that then replaces it.
    const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
    const auto Link = [&](const std::string& As) {
      if (linkat(AT_FDCWD, Self.c_str(), Folder.Get(), As.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
      if (errno == ENOENT && linkat(Fd, "", Folder.Get(), As.c_str(), AT_EMPTY_PATH) == 0) return 0;
      return errno;
    };
    Code = Existed ? EEXIST : Link(Leaf);
    if (Code == EEXIST) {
      for (int Attempt = 0; Attempt < 100; ++Attempt) {
        TempName = HiddenName(Target);
        Code = Link(TempName);
        if (Code != EEXIST) break;
      }
      if (Code != 0) TempName.clear();
      if (Code == 0) GuardPendingTemp(DirName(Target) + "/" + TempName);
    }
    if (Code != 0) CannotCreate(FileName, Code);
  }
  Fd = -1;
  if (const int Closed = Owned.Close(); Closed != 0) Unwritable(Closed);
  if (!TempName.empty()) {
    if (renameat(Folder.Get(), TempName.c_str(), Folder.Get(), Leaf.c_str()) != 0) {
      CannotCreate(FileName, errno);
    }
    TempName.clear();
    ReleasePendingTemp();
  }
  // The new name itself becomes durable with the folder.
  fsync(Folder.Get());
}

std::string TFile::ReadString(size_t Count) {
  std::string Text(Count, '\0');
  if (Count > 0) ReadBuffer(Text.data(), Count);
  return Text;
}

void TFile::WriteString(std::string_view Text) {
  WriteBuffer(Text.data(), Text.size());
}

uint16_t TFile::ReadUInt16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t TFile::ReadUInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

uint64_t TFile::ReadUInt64() {
  const uint64_t Low = ReadUInt32();
  return Low | uint64_t{ReadUInt32()} << 32;
}

void TFile::WriteUInt16(uint16_t Value) {
  const uint8_t b[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  WriteBuffer(b, 2);
}

void TFile::WriteUInt32(uint32_t Value) {
  const uint8_t b[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                        static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  WriteBuffer(b, 4);
}

void TFile::WriteUInt64(uint64_t Value) {
  WriteUInt32(static_cast<uint32_t>(Value));
  WriteUInt32(static_cast<uint32_t>(Value >> 32));
}
