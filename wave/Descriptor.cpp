/*
 * Closes owned descriptors once, and maps file modes and failed opens to system error codes.
 */
#include "wave/Descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sound/Errors.h"

int TDescriptor::Close() {
  if (Fd < 0) return 0;
  // Fd is already -1 when close runs, so no later Close or Reset closes it twice.
  const int Code = close(std::exchange(Fd, -1)) == 0 ? 0 : errno;
  return Code;
}

void TDescriptor::Reset(int New) {
  if (Fd >= 0) close(Fd);
  Fd = New;
}

int NotRegular(mode_t Mode) {
  return S_ISDIR(Mode) ? EISDIR : ENotRegularFile;
}

bool NoUnnamedFiles(int Code) {
  return Code == EOPNOTSUPP || Code == EISDIR || Code == EINVAL;
}
