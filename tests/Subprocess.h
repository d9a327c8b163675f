// Runs a program with its output captured, for the batch program's tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TRunResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string Slurp(const std::string& Path) {
  std::ifstream In(Path);
  std::stringstream s;
  s << In.rdbuf();
  return s.str();
}

// Scratch files for the captured output live in ScratchDir.
inline TRunResult RunProgram(const std::vector<std::string>& Args, const std::string& ScratchDir) {
  const std::string OutPath = ScratchDir + "/.stdout", ErrPath = ScratchDir + "/.stderr";
  const pid_t Child = fork();
  if (Child == 0) {
    const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Out, 1);
    dup2(Err, 2);
    std::vector<char*> Argv;
    for (const auto& a : Args) Argv.push_back(const_cast<char*>(a.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  TRunResult r;
  r.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  r.Out = Slurp(OutPath);
  r.Err = Slurp(ErrPath);
  unlink(OutPath.c_str());
  unlink(ErrPath.c_str());
  return r;
}

inline bool HaveProgram(const std::string& Name) {
  return std::system(("command -v " + Name + " >/dev/null 2>&1").c_str()) == 0;
}
