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
  std::fprintf(stderr, "\r%-12s [%s%s] %3d%%", Step.c_str(), std::string(Filled, '#').c_str(),
               std::string(Width - Filled, '.').c_str(), Percent);
  std::fflush(stderr);
}
