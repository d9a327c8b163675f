#include "wave/ReplacingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <random>
#include <system_error>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "wave/Descriptor.h"

namespace {

[[noreturn]] void CannotCreate(const std::string& Name, int Code) {
  Raise(errors::TCannotCreateFile{Name, Code});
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
// the save does. Only the handler reads it, and a save sets it before it installs the handler;
// the handler calls nothing but async-signal-safe functions.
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

}  // namespace

TReplacingFile::TReplacingFile(const std::string& Name, TTemporary Temporary, ISystem& System)
    : TOutputStream(Name, System) {
  if (Name.empty()) CannotCreate(Name, ENOENT);
  Target = FollowLinks(Name);
  // A name that cannot be looked up (a loop of links, a file where a folder should be) is
  // refused before anything is created, as cp refuses it.
  struct stat St;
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
  Folder.Reset(System.Open(DirName(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!Folder) CannotCreate(Name, errno);
  // Mode 0666 lets the umask decide, as for any file the user creates.
  if (Temporary == TTemporary::Unnamed) {
    Owned.Reset(System.OpenAt(Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!Owned && !NoUnnamedFiles(errno)) CannotCreate(Name, errno);
  }
  if (!Owned) {
    for (int Attempt = 0; Attempt < 100 && !Owned; ++Attempt) {
      TempName = HiddenName(Target);
      Owned.Reset(System.OpenAt(Folder.Get(), TempName.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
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

TReplacingFile::~TReplacingFile() {
  if (!TempName.empty()) {
    System->UnlinkAt(Folder.Get(), TempName.c_str(), 0);
    ReleasePendingTemp();
  }
}

void TReplacingFile::WriteBuffer(const void* Buffer, size_t Count) {
  // The disk starts on what is written while the rest is still being made, so the final sync
  // has little left to wait for.
  constexpr uint64_t WritebackStep = uint64_t{8} << 20;
  if (Pos >= WrittenBack + WritebackStep) {
    System->SyncFileRange(Fd, static_cast<off_t>(WrittenBack),
                          static_cast<off_t>(Pos - WrittenBack), SYNC_FILE_RANGE_WRITE);
    WrittenBack = Pos;
  }
  WriteAt(Buffer, Count);
}

void TReplacingFile::Commit(IProgressSink& Sink) {
  // Bytes skipped as holes at the end still count towards the file's length.
  struct stat St;
  if (System->Fstat(Fd, &St) != 0) Unwritable(errno);
  if (static_cast<uint64_t>(St.st_size) < Pos &&
      System->Ftruncate(Fd, static_cast<off_t>(Pos)) != 0) {
    Unwritable(errno);
  }
  // fsync can take seconds on a slow disk; it runs aside while the window stays live. Where no
  // thread can be started, it runs here.
  int Code = 0;
  try {
    auto Synced =
        std::async(std::launch::async, [this] { return System->Fsync(Fd) == 0 ? 0 : errno; });
    while (Synced.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      Sink.ProcessMessages();
    }
    Code = Synced.get();
  } catch (const std::system_error&) {
    Code = System->Fsync(Fd) == 0 ? 0 : errno;
  }
  if (Code != 0) Unwritable(Code);

  const std::string Leaf = BaseName(Target);
  if (TempName.empty()) {
    // The unnamed file gets its name only now, complete and on disk: straight away as the
    // target when there is none yet, else as a hidden name that then replaces it.
    const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
    const auto Link = [&](const std::string& As) {
      if (System->LinkAt(AT_FDCWD, Self.c_str(), Folder.Get(), As.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
      if (errno == ENOENT && System->LinkAt(Fd, "", Folder.Get(), As.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
      }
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
    if (Code != 0) CannotCreate(Name(), Code);
  }
  Fd = -1;
  if (const int Closed = Owned.Close(); Closed != 0) Unwritable(Closed);
  if (!TempName.empty()) {
    if (System->RenameAt(Folder.Get(), TempName.c_str(), Folder.Get(), Leaf.c_str()) != 0) {
      CannotCreate(Name(), errno);
    }
    TempName.clear();
    ReleasePendingTemp();
  }
  // The new name itself becomes durable with the folder.
  System->Fsync(Folder.Get());
}
