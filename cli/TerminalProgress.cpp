#include "cli/TerminalProgress.h"

#include <algorithm>
#include <cstdio>

void TTerminalProgress::Begin(const std::string& Name, bool Known) {
  End();
  Step = Name;
  TotalKnown = Known;
  Percent = 0;
  Done = 0;
  Open = true;
  Draw();
}

void TTerminalProgress::End() {
  if (Open && Visible) std::fputc('\n', stderr);
  Open = false;
}

void TTerminalProgress::SetProgress(int Value) {
  Percent = std::clamp(Value, 0, 100);
  if (TotalKnown) Draw();
}

void TTerminalProgress::SetBytes(uint64_t Value) {
  // Redrawn at each tenth of a megabyte: a line per block would flood a slow terminal.
  constexpr uint64_t Tenth = 1048576 / 10;
  const bool Changed = Value / Tenth != Done / Tenth;
  Done = Value;
  if (Changed && !TotalKnown) Draw();
}

void TTerminalProgress::Draw() {
  if (!Visible || !Open) return;
  // Padded by characters, not bytes, so Cyrillic names line up too.
  const auto Shown =
      std::count_if(Step.begin(), Step.end(), [](char c) { return (c & 0xC0) != 0x80; });
  const std::string Name = Step + std::string(Shown < 12 ? 12 - Shown : 0, ' ');
  if (!TotalKnown) {
    std::fprintf(stderr, "\r%s %.1f MB", Name.c_str(), static_cast<double>(Done) / 1048576.0);
  } else {
    constexpr int Width = 40;
    const int Filled = Percent * Width / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", Name.c_str(), std::string(Filled, '#').c_str(),
                 std::string(Width - Filled, '.').c_str(), Percent);
  }
  std::fflush(stderr);
}
