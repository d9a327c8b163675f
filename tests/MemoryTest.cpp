/*
 * Tests how memory figures are read and how a request is checked against them. Each case writes
 * files under a temporary directory in place of /proc and /sys, passes that directory as the root,
 * and compares the total and available byte counts it gets back. The check test then moves one
 * byte across the border and reads the refusal's fields.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "sound/Errors.h"
#include "sound/Memory.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;

namespace {

// Binary units: a meminfo figure of 8000000 kB is expected back as 8000000 * KiB bytes.
constexpr uint64_t KiB = 1024, MiB = KiB << 10, GiB = MiB << 10;

// A /proc and /sys of files with these contents.
void Lay(const TTempDir& Root, const std::map<std::string, std::string>& Files) {
  // Each path is written relative to the root, and its parent directories are created first.
  for (const auto& [Path, Text] : Files) {
    // The leading '/' is dropped because joining an absolute path with operator/ would replace
    // Root.Path and write into the real /proc or /sys.
    const auto File = Root.Path / Path.substr(1);
    std::filesystem::create_directories(File.parent_path());
    // The temporary stream truncates an existing file, so a second Lay on the same root replaces
    // the earlier contents.
    std::ofstream(File) << Text;
  }
}

// MemAvailable is present beside a tiny MemFree, so a case that expects 6000000 kB shows that
// MemAvailable is preferred.
const std::string MemInfo =
    "MemTotal:        8000000 kB\nMemFree:   100 kB\n"
    "MemAvailable:    6000000 kB\nBuffers: 1 kB\n";
// A v1 cgroup mount whose root is "/" and whose options name the memory controller, mounted at the
// V1 prefix.
const std::string V1Mount =
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup "
    "rw,memory\n";
const std::string V2Mount =
    "42 32 0:39 / /sys/fs/cgroup rw,relatime shared:9 - cgroup2 "
    "cgroup2 rw,nsdelegate\n";
const std::string V1 = "/sys/fs/cgroup/memory";

struct TCase {
  const char* Name;
  std::map<std::string, std::string> Files;
  // Expected figures, in bytes.
  uint64_t Total, Available;
};

// Example for "v1, the parent's limit nearer". The own level allows 1536 MiB minus (400 − 100
// inactive file) = 1236 MiB. The parent allows 1024 − 500 = 524 MiB. The smaller figure wins: GiB
// − 500 MiB. The root's huge limit lowers neither figure here.
TEST(Memory, FiguresComeFromMemInfoAndEveryCgroupAboveTheProgram) {
  const TCase Cases[] = {
      {"no memory cgroup",
       {{"/proc/meminfo", MemInfo}, {"/proc/self/cgroup", "0::/\n"}, {"/proc/self/mountinfo", ""}},
       8000000 * KiB,
       6000000 * KiB},
      {"a kernel without MemAvailable: free memory stands in",
       {{"/proc/meminfo", "MemTotal: 8000000 kB\nMemFree: 300 kB\n"}},
       8000000 * KiB,
       300 * KiB},
      // The parent's limit is the nearer one; clean file pages count as free.
      {"v1, the parent's limit nearer",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "5:devices:/\n4:memory:/a/b\n0::/\n"},
        {"/proc/self/mountinfo", V1Mount},
        {V1 + "/a/b/memory.limit_in_bytes", "1610612736\n"},
        {V1 + "/a/b/memory.usage_in_bytes", std::to_string(400 * MiB) + "\n"},
        {V1 + "/a/b/memory.stat", "cache 5\ntotal_inactive_file " + std::to_string(100 * MiB)},
        {V1 + "/a/memory.limit_in_bytes", std::to_string(GiB) + "\n"},
        {V1 + "/a/memory.usage_in_bytes", std::to_string(500 * MiB) + "\n"},
        {V1 + "/memory.limit_in_bytes", "9223372036854771712\n"},
        {V1 + "/memory.usage_in_bytes", "99999999999\n"}},
       GiB,
       GiB - 500 * MiB},
      {"v1, the own limit nearer",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "4:cpu,memory:/a\n"},
        {"/proc/self/mountinfo", V1Mount},
        {V1 + "/a/memory.limit_in_bytes", std::to_string(1536 * MiB)},
        {V1 + "/a/memory.usage_in_bytes", std::to_string(1000 * MiB)},
        {V1 + "/a/memory.stat", "total_inactive_file " + std::to_string(100 * MiB) + "\n"}},
       1536 * MiB,
       636 * MiB},
      {"v1, used past the limit: nothing left",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "4:memory:/a\n"},
        {"/proc/self/mountinfo", V1Mount},
        {V1 + "/a/memory.limit_in_bytes", std::to_string(GiB)},
        {V1 + "/a/memory.usage_in_bytes", std::to_string(2 * GiB)}},
       GiB,
       0},
      // A container sees its own cgroup as the mount's root.
      {"v1 mounted from the program's own cgroup",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "4:memory:/docker/abc\n"},
        {"/proc/self/mountinfo",
         "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
        {V1 + "/memory.limit_in_bytes", std::to_string(2 * GiB)},
        {V1 + "/memory.usage_in_bytes", std::to_string(GiB)}},
       2 * GiB,
       GiB},
      // No limit of its own ("max"), its parent's applies.
      {"v2, the parent's limit",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/user.slice/app\n"},
        {"/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/vda rw\n" + V2Mount},
        {"/sys/fs/cgroup/user.slice/app/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/app/memory.current", "1000\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", std::to_string(2 * GiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", std::to_string(GiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/memory.stat",
         "anon 5\nfile 9\ninactive_file " + std::to_string(300 * MiB) + "\n"}},
       2 * GiB,
       GiB + 300 * MiB},
      // This machine's kind: the memory controller in v1, a v2 hierarchy without it.
      {"hybrid: v1 memory beside a v2 hierarchy without the controller",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "4:memory:/a\n0::/\n"},
        {"/proc/self/mountinfo",
         V1Mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/unified/cgroup.procs", "1\n"},
        {V1 + "/a/memory.limit_in_bytes", std::to_string(3 * GiB)},
        {V1 + "/a/memory.usage_in_bytes", std::to_string(GiB)}},
       3 * GiB,
       2 * GiB},
  };
  // Each case gets a fresh directory, so files from one case cannot satisfy another.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Root;
    Lay(Root, Case.Files);
    const TMemoryFigures Figures = MemoryFigures(Root.Path.string());
    EXPECT_EQ(Figures.Total, Case.Total);
    EXPECT_EQ(Figures.Available, Case.Available);
  }
}

// What a check lets pass is what is available less the reserve, to the byte; a refusal names
// both figures.
TEST(Memory, ACheckRefusesWhatDoesNotFitAndSaysWhatThereIs) {
  TTempDir Root;
  Lay(Root, {{"/proc/meminfo", "MemTotal: 4000000 kB\nMemAvailable: 1000000 kB\n"}});
  // The largest request that passes: 1000000 kB, which is 1024000000 bytes, less the reserve.
  const uint64_t Free = 1000000 * KiB - MemoryReserve;
  EXPECT_NO_THROW(CheckMemoryFor(Free, Root.Path.string()));
  // One byte more must throw ESonoflexError, with a TOutOfMemory alternative in its Error variant
  // carrying the request and the passable amount.
  try {
    CheckMemoryFor(Free + 1, Root.Path.string());
    ADD_FAILURE() << "no refusal";
  } catch (const ESonoflexError& e) {
    const auto* Refusal = std::get_if<errors::TOutOfMemory>(&e.Error);
    ASSERT_NE(Refusal, nullptr);
    EXPECT_EQ(Refusal->Size, Free + 1);
    EXPECT_EQ(Refusal->Free, Free);
  }
  // Less than the reserve available: nothing passes.
  Lay(Root, {{"/proc/meminfo", "MemTotal: 4000000 kB\nMemAvailable: 1000 kB\n"}});
  // Even one byte is refused when the available memory is below the reserve, so the difference is
  // never taken as a large number.
  EXPECT_THROW(CheckMemoryFor(1, Root.Path.string()), ESonoflexError);
}

}  // namespace
