// A real disk that fills up, for the tests of what a full disk does: a tmpfs of a given size,
// mounted in a mount namespace of the calling process's own, so that nobody else sees it and it
// goes with the process.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace small_disk {

// Whether "/" is a mount point of this process's root. It is not in a chroot made in a folder:
// the mount that holds the root lies outside it, and cannot be made private from inside.
inline bool RootIsAMountPoint() {
  std::ifstream Info("/proc/self/mountinfo");
  for (std::string Line; std::getline(Info, Line);) {
    std::istringstream Fields(Line);
    std::string Id, Parent, Device, Root, MountPoint;
    if (Fields >> Id >> Parent >> Device >> Root >> MountPoint && MountPoint == "/") return true;
  }
  return false;
}

inline constexpr const char* Unavailable = "unavailable: ";

// Mounts a tmpfs of Bytes at At, as root or as root of a user namespace of the process's own,
// and returns "" or why not: beginning with Unavailable where the system gives no such mount (a
// chroot, a container without the right to mount, user namespaces switched off), which alone
// lets a test skip, and with "cannot mount: " otherwise.
inline std::string MountSmallDisk(const std::filesystem::path& At, size_t Bytes) {
  const auto Refused = [](const std::string& What) {
    const int Error = errno;
    const bool SystemLacks = Error == EPERM || Error == ENOSPC || Error == EUSERS;
    return std::string(SystemLacks ? Unavailable : "cannot mount: ") + What + ": " +
           std::strerror(Error);
  };
  const uid_t User = getuid();
  const gid_t Group = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (errno != EPERM || unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return Refused("no mount namespace, nor a user namespace to make one in");
    }
    const auto Put = [](const char* File, const std::string& Text) {
      std::ofstream Out(File);
      return static_cast<bool>(Out << Text << std::flush);
    };
    if (!Put("/proc/self/setgroups", "deny") ||
        !Put("/proc/self/uid_map", "0 " + std::to_string(User) + " 1") ||
        !Put("/proc/self/gid_map", "0 " + std::to_string(Group) + " 1")) {
      return std::string("cannot mount: the user namespace's maps: ") + std::strerror(errno);
    }
  }
  // Private, or the mount would spread to the namespace the test was started in.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    if (errno == EINVAL && !RootIsAMountPoint()) {
      return std::string(Unavailable) +
             "/ is not a mount point (a chroot), so no mount can be kept private";
    }
    return Refused("the mounts cannot be made private");
  }
  const std::string Options = "size=" + std::to_string(Bytes);
  if (mount("sonoflex-test", At.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) != 0) {
    return Refused("a tmpfs");
  }
  return "";
}

}  // namespace small_disk
