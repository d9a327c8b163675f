// The system calls the file streams make, behind one interface: the real calls by default, and
// a test's own where it must see a short read, a failed fsync or a full disk without root or a
// real device. A stream is given one at its construction and uses it for its whole life.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// Each call answers as the system call of its name does: -1 with errno set on failure.
class ISystem {
 public:
  virtual ~ISystem() = default;

  virtual int Open(const char* Path, int Flags, mode_t Mode) = 0;
  virtual int OpenAt(int Folder, const char* Path, int Flags, mode_t Mode) = 0;
  virtual int Close(int Fd) = 0;
  virtual int Fstat(int Fd, struct stat* St) = 0;
  virtual int Fcntl(int Fd, int Command, int Argument) = 0;
  virtual off_t Lseek(int Fd, off_t Offset, int Whence) = 0;
  virtual ssize_t Read(int Fd, void* Buffer, size_t Count) = 0;
  virtual ssize_t PRead(int Fd, void* Buffer, size_t Count, off_t At) = 0;
  virtual ssize_t Write(int Fd, const void* Buffer, size_t Count) = 0;
  virtual ssize_t PWrite(int Fd, const void* Buffer, size_t Count, off_t At) = 0;
  virtual ssize_t Splice(int From, int To, loff_t* ToAt, size_t Count, unsigned Flags) = 0;
  virtual int SyncFileRange(int Fd, off_t At, off_t Count, unsigned Flags) = 0;
  virtual int Fsync(int Fd) = 0;
  virtual int Ftruncate(int Fd, off_t Length) = 0;
  virtual int LinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) = 0;
  virtual int RenameAt(int FromFolder, const char* From, int ToFolder, const char* To) = 0;
  virtual int UnlinkAt(int Folder, const char* Path, int Flags) = 0;
};

// The real calls, straight through; a test derives from it and replaces the ones it breaks.
class TRealSystem : public ISystem {
 public:
  int Open(const char* Path, int Flags, mode_t Mode) override;
  int OpenAt(int Folder, const char* Path, int Flags, mode_t Mode) override;
  int Close(int Fd) override;
  int Fstat(int Fd, struct stat* St) override;
  int Fcntl(int Fd, int Command, int Argument) override;
  off_t Lseek(int Fd, off_t Offset, int Whence) override;
  ssize_t Read(int Fd, void* Buffer, size_t Count) override;
  ssize_t PRead(int Fd, void* Buffer, size_t Count, off_t At) override;
  ssize_t Write(int Fd, const void* Buffer, size_t Count) override;
  ssize_t PWrite(int Fd, const void* Buffer, size_t Count, off_t At) override;
  ssize_t Splice(int From, int To, loff_t* ToAt, size_t Count, unsigned Flags) override;
  int SyncFileRange(int Fd, off_t At, off_t Count, unsigned Flags) override;
  int Fsync(int Fd) override;
  int Ftruncate(int Fd, off_t Length) override;
  int LinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) override;
  int RenameAt(int FromFolder, const char* From, int ToFolder, const char* To) override;
  int UnlinkAt(int Folder, const char* Path, int Flags) override;
};

// The one real system every stream uses unless given another; it holds no state.
ISystem& RealSystem();
