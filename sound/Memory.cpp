#include "sound/Memory.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "sound/Errors.h"

namespace {

constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max();

std::optional<std::string> ReadText(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) return std::nullopt;
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::optional<uint64_t> Number(const std::string& Text) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  if (i == Text.size() || Text[i] < '0' || Text[i] > '9') return std::nullopt;
  uint64_t Value = 0;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    const uint64_t Digit = static_cast<uint64_t>(Text[i] - '0');
    if (Value > (Unlimited - Digit) / 10) return Unlimited;
    Value = Value * 10 + Digit;
  }
  return Value;
}

// The value of "Key" in a file of "Key value" lines (memory.stat) or "Key: value kB" lines
// (/proc/meminfo).
std::optional<uint64_t> Field(const std::string& Text, const std::string& Key) {
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.compare(0, Key.size(), Key) != 0 || Line.size() == Key.size()) continue;
    const char After = Line[Key.size()];
    if (After == ':' || After == ' ') return Number(Line.substr(Key.size() + 1));
  }
  return std::nullopt;
}

std::vector<std::string> Split(const std::string& Text, char By) {
  std::vector<std::string> Parts;
  std::istringstream In(Text);
  for (std::string Part; std::getline(In, Part, By);) Parts.push_back(Part);
  return Parts;
}

struct TCgroupDir {
  std::string Mount;  // where the hierarchy is mounted
  std::string Dir;    // the program's cgroup in it, at or under Mount
  bool V2 = false;
};

// The program's memory cgroups: the v1 memory hierarchy and the v2 one, where mounted.
std::vector<TCgroupDir> CgroupDirs(const std::string& Root) {
  std::vector<TCgroupDir> Dirs;
  const auto Membership = ReadText(Root + "/proc/self/cgroup");
  const auto Mounts = ReadText(Root + "/proc/self/mountinfo");
  if (!Membership || !Mounts) return Dirs;
  // "ID:controllers:path": v2 has ID 0 and no controllers.
  std::optional<std::string> V1Path, V2Path;
  for (const std::string& Line : Split(*Membership, '\n')) {
    const size_t A = Line.find(':'), B = A == std::string::npos ? A : Line.find(':', A + 1);
    if (B == std::string::npos) continue;
    const std::string Controllers = Line.substr(A + 1, B - A - 1), Path = Line.substr(B + 1);
    if (Controllers.empty() && Line.compare(0, A, "0") == 0) V2Path = Path;
    for (const std::string& Name : Split(Controllers, ',')) {
      if (Name == "memory") V1Path = Path;
    }
  }
  // "ID parent major:minor root mountpoint options [optional...] - type source superoptions"
  for (const std::string& Line : Split(*Mounts, '\n')) {
    const std::vector<std::string> F = Split(Line, ' ');
    const auto Dash = std::find(F.begin(), F.end(), "-");
    if (F.size() < 5 || Dash == F.end() || F.end() - Dash < 4) continue;
    const std::string &MountRoot = F[3], &MountPoint = F[4], &Type = *(Dash + 1);
    bool Memory = false;
    for (const std::string& Option : Split(*(Dash + 3), ',')) Memory |= Option == "memory";
    const std::optional<std::string>& Path =
        Type == "cgroup2" ? V2Path : (Type == "cgroup" && Memory ? V1Path : std::nullopt);
    if (!Path) continue;
    // Paths are relative to the hierarchy's root; a mount of a part of it starts lower.
    std::string Relative = *Path;
    if (MountRoot != "/" && Relative.compare(0, MountRoot.size(), MountRoot) == 0) {
      Relative = Relative.substr(MountRoot.size());
    }
    if (Relative == "/") Relative.clear();
    Dirs.push_back({Root + MountPoint, Root + MountPoint + Relative, Type == "cgroup2"});
  }
  return Dirs;
}

// The limit of one cgroup and what is left of it; nothing when it has none.
struct TLevel {
  uint64_t Limit = Unlimited, Left = Unlimited;
};

TLevel Level(const std::string& Dir, bool V2) {
  TLevel Result;
  const auto LimitText = ReadText(Dir + (V2 ? "/memory.max" : "/memory.limit_in_bytes"));
  const auto UsageText = ReadText(Dir + (V2 ? "/memory.current" : "/memory.usage_in_bytes"));
  if (!LimitText || !UsageText) return Result;
  const auto Limit = Number(*LimitText), Usage = Number(*UsageText);
  // v2 writes "max", v1 a number near 2^63 for no limit.
  if (!Limit || !Usage || *Limit >= (uint64_t{1} << 62)) return Result;
  // Clean file pages that no one is using go back at once when memory is short.
  uint64_t Reclaimable = 0;
  if (const auto Stat = ReadText(Dir + "/memory.stat")) {
    Reclaimable = Field(*Stat, V2 ? "inactive_file" : "total_inactive_file").value_or(0);
  }
  const uint64_t Used = *Usage - std::min(*Usage, Reclaimable);
  Result.Limit = *Limit;
  Result.Left = *Limit - std::min(*Limit, Used);
  return Result;
}

}  // namespace

TMemoryFigures MemoryFigures(const std::string& Root) {
  TMemoryFigures Figures{Unlimited, Unlimited};
  if (const auto Info = ReadText(Root + "/proc/meminfo")) {
    constexpr uint64_t KiB = 1024;
    const auto Total = Field(*Info, "MemTotal"), Available = Field(*Info, "MemAvailable");
    if (Total) Figures.Total = *Total * KiB;
    // Kernels before 3.14 have no MemAvailable: free memory is the safe stand-in.
    if (const auto Free = Available ? Available : Field(*Info, "MemFree")) {
      Figures.Available = *Free * KiB;
    }
  }
  // The program's own cgroup and each one above it, up to the hierarchy's root.
  for (const TCgroupDir& Cgroup : CgroupDirs(Root)) {
    for (std::string Dir = Cgroup.Dir;;) {
      const TLevel Here = Level(Dir, Cgroup.V2);
      Figures.Total = std::min(Figures.Total, Here.Limit);
      Figures.Available = std::min(Figures.Available, Here.Left);
      if (Dir.size() <= Cgroup.Mount.size()) break;
      Dir.erase(std::max(Dir.rfind('/'), Cgroup.Mount.size()));
    }
  }
  // Nothing could be read (no /proc): no figure stops the program.
  Figures.Available = std::min(Figures.Available, Figures.Total);
  return Figures;
}

void CheckMemoryFor(uint64_t Size, const std::string& Root) {
  const uint64_t Available = MemoryFigures(Root).Available;
  const uint64_t Free = Available - std::min(Available, MemoryReserve);
  if (Size > Free) Raise(errors::TOutOfMemory{Size, Free});
}
