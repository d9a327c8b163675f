#include "wave/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

#include "sound/Progress.h"

namespace {

[[noreturn]] void ReadError() {
  throw std::runtime_error("Stream read error");
}
[[noreturn]] void WriteError() {
  throw std::runtime_error("Stream write error");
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

int CreateTempBeside(const std::string& Target, std::string& TempName) {
  // Short enough to stay within NAME_MAX whatever the target's name.
  const std::string Stem = DirName(Target) + "/." + BaseName(Target).substr(0, 100);
  std::random_device Seed;
  std::mt19937_64 Random(Seed());
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempName = Stem;
    TempName += ".sonoflex-" + std::to_string(Random() % 1000000000) + ".tmp";
    // Mode 0666 lets the umask decide, as for any file the user creates.
    const int Fd = open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) {
  if (Mode == TFileMode::OpenRead) {
    // Non-blocking, so a named pipe cannot hang the open; only regular files are sounds.
    Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat St;
    if (Fd >= 0 && (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) ||
                    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
      close(Fd);
      Fd = -1;
    }
    if (Fd < 0) throw std::runtime_error("Cannot open file " + FileName);
    return;
  }

  this->FileName = FileName;
  Target = FollowLinks(FileName);
  struct stat Old;
  const bool Exists = stat(Target.c_str(), &Old) == 0;
  // Only a regular file is replaced: renaming over a directory fails, and over a device or a
  // pipe it would swap a system file for a sound.
  if (Exists && !S_ISREG(Old.st_mode)) throw std::runtime_error("Cannot create file " + FileName);
  Fd = CreateTempBeside(Target, TempName);
  if (Fd < 0) throw std::runtime_error("Cannot create file " + FileName);
  if (Exists) {
    // The replaced file keeps its owner (where we may set it) and its permission bits.
    (void)!fchown(Fd, Old.st_uid, Old.st_gid);
    (void)!fchmod(Fd, Old.st_mode & 07777);
  }
}

TFileStream::~TFileStream() {
  if (Fd >= 0) close(Fd);
  if (!TempName.empty()) unlink(TempName.c_str());
}

void TFileStream::ReadBuffer(void* Buffer, size_t Count) {
  auto* p = static_cast<char*>(Buffer);
  while (Count > 0) {
    if (Pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) ReadError();
    const ssize_t n = pread(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ReadError();
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

void TFileStream::WriteBuffer(const void* Buffer, size_t Count) {
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const ssize_t n = pwrite(Fd, p, std::min<size_t>(Count, 1u << 30), static_cast<off_t>(Pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) WriteError();
    p += n;
    Pos += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
}

uint64_t TFileStream::Size() const {
  struct stat St;
  if (fstat(Fd, &St) != 0) ReadError();
  return static_cast<uint64_t>(St.st_size);
}

void TFileStream::Commit(IProgressSink& Sink) {
  // fsync can take seconds on a slow disk; it runs aside while the window stays live.
  auto Synced = std::async(std::launch::async, [Fd = Fd] { return fsync(Fd) == 0; });
  while (Synced.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    Sink.ProcessMessages();
  }
  const bool Ok = Synced.get();
  const int Closed = close(Fd);
  Fd = -1;
  if (!Ok || Closed != 0) WriteError();
  if (rename(TempName.c_str(), Target.c_str()) != 0) {
    throw std::runtime_error("Cannot create file " + FileName);
  }
  TempName.clear();
  // The rename itself becomes durable with the folder.
  const int Dir = open(DirName(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    fsync(Dir);
    close(Dir);
  }
}

bool TFile::ReadString(std::string& Text, int Count) {
  Text.assign(static_cast<size_t>(std::max(Count, 0)), '\0');
  if (Count > 0) ReadBuffer(Text.data(), Text.size());
  return true;
}

void TFile::WriteString(const std::string& Text, int Count) {
  WriteBuffer(Text.data(), std::min(Text.size(), static_cast<size_t>(std::max(Count, 0))));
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

void TFile::WriteUInt16(uint16_t Value) {
  const uint8_t b[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  WriteBuffer(b, 2);
}

void TFile::WriteUInt32(uint32_t Value) {
  const uint8_t b[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                        static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  WriteBuffer(b, 4);
}
