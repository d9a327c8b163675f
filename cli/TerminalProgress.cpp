#include "cli/TerminalProgress.h"

#include <algorithm>
#include <cstdio>

void TTerminalProgress::Begin(const std::string& Name) {
  End();
  Step = Name;
  Percent = 0;
  Open = true;
  Draw();
}

void TTerminalProgress::End() {
  if (Open && Visible) std::fputc('\n', stderr);
  Open = false;
}

void TTerminalProgress::SetProgress(int Value) {
  Percent = std::clamp(Value, 0, 100);
  Draw();
}

void TTerminalProgress::Draw() {
  if (!Visible || !Open) return;
  constexpr int Width = 40;
  const int Filled = Percent * Width / 100;
  // Padded by characters, not bytes, so Cyrillic names line up too.
  const auto Shown =
      std::count_if(Step.begin(), Step.end(), [](char c) { return (c & 0xC0) != 0x80; });
  const std::string Name = Step + std::string(Shown < 12 ? 12 - Shown : 0, ' ');
  std::fprintf(stderr, "\r%s [%s%s] %3d%%", Name.c_str(), std::string(Filled, '#').c_str(),
               std::string(Width - Filled, '.').c_str(), Percent);
  std::fflush(stderr);
}
