/*
 * Passes each ISystem call straight to the POSIX or Linux call of the same name, giving back its
 * result and errno unchanged; RealSystem hands out one shared instance that holds no state.
 */
#include "wave/System.h"

#include <stdio.h>
#include <unistd.h>

int TRealSystem::Open(const char* Path, int Flags, mode_t Mode) {
  return open(Path, Flags, Mode);
}
int TRealSystem::OpenAt(int Folder, const char* Path, int Flags, mode_t Mode) {
  return openat(Folder, Path, Flags, Mode);
}
int TRealSystem::Close(int Fd) {
  return close(Fd);
}
int TRealSystem::Fstat(int Fd, struct stat* St) {
  return fstat(Fd, St);
}
int TRealSystem::Fcntl(int Fd, int Command, int Argument) {
  return fcntl(Fd, Command, Argument);
}
off_t TRealSystem::Lseek(int Fd, off_t Offset, int Whence) {
  return lseek(Fd, Offset, Whence);
}
ssize_t TRealSystem::Read(int Fd, void* Buffer, size_t Count) {
  return read(Fd, Buffer, Count);
}
ssize_t TRealSystem::PRead(int Fd, void* Buffer, size_t Count, off_t At) {
  return pread(Fd, Buffer, Count, At);
}
ssize_t TRealSystem::Write(int Fd, const void* Buffer, size_t Count) {
  return write(Fd, Buffer, Count);
}
ssize_t TRealSystem::PWrite(int Fd, const void* Buffer, size_t Count, off_t At) {
  return pwrite(Fd, Buffer, Count, At);
}
// Only the destination has an offset: the source is read from its own position, as a pipe must be,
// since splice needs one end to be a pipe.
ssize_t TRealSystem::Splice(int From, int To, loff_t* ToAt, size_t Count, unsigned Flags) {
  return splice(From, nullptr, To, ToAt, Count, Flags);
}
// A Count of 0 reaches to the file's end, as sync_file_range defines it.
int TRealSystem::SyncFileRange(int Fd, off_t At, off_t Count, unsigned Flags) {
  return sync_file_range(Fd, At, Count, Flags);
}
int TRealSystem::Fsync(int Fd) {
  return fsync(Fd);
}
int TRealSystem::Ftruncate(int Fd, off_t Length) {
  return ftruncate(Fd, Length);
}
int TRealSystem::LinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  return linkat(FromFolder, From, ToFolder, To, Flags);
}
int TRealSystem::RenameAt(int FromFolder, const char* From, int ToFolder, const char* To) {
  return renameat(FromFolder, From, ToFolder, To);
}
int TRealSystem::UnlinkAt(int Folder, const char* Path, int Flags) {
  return unlinkat(Folder, Path, Flags);
}

// A function-local static is built once on first use and lasts until exit; each stream that
// defaults to RealSystem() gets this same object.
ISystem& RealSystem() {
  static TRealSystem System;
  return System;
}
