// A file descriptor that closes itself, so that no path out of a constructor or a failed save
// can leave one open; and what the system's answers about a file mean to those that open one.
#pragma once

#include <sys/types.h>

#include <utility>

class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int Fd) : Fd(Fd) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(TDescriptor&& Other) noexcept : Fd(std::exchange(Other.Fd, -1)) {}
  TDescriptor& operator=(TDescriptor&& Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.Fd, -1));
    return *this;
  }

  int Get() const { return Fd; }
  explicit operator bool() const { return Fd >= 0; }
  // Closes it now and says how that went: 0, or the system's error code.
  int Close();
  void Reset(int New = -1);

 private:
  int Fd = -1;
};

// What a name that is there but not a regular file is, as a system error.
int NotRegular(mode_t Mode);
// Whether an open with O_TMPFILE failed only because the file system has no unnamed files.
bool NoUnnamedFiles(int Code);
