// Runs a program with its output captured, for the batch program's tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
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

struct TRunOptions {
  std::vector<std::string> Env;        // NAME=VALUE to set, or NAME= to unset
  std::function<void()> InChild = {};  // runs in the child just before the program starts
  std::string Input = {};              // a file for standard input; none: /dev/null
};

// Scratch files for the captured output live in ScratchDir.
inline TRunResult RunProgram(const std::vector<std::string>& Args, const std::string& ScratchDir,
                             const TRunOptions& Options = {}) {
  const std::string OutPath = ScratchDir + "/.stdout", ErrPath = ScratchDir + "/.stderr";
  const pid_t Child = fork();
  if (Child == 0) {
    const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int In = open(Options.Input.empty() ? "/dev/null" : Options.Input.c_str(), O_RDONLY);
    dup2(In, 0);
    dup2(Out, 1);
    dup2(Err, 2);
    for (const std::string& Setting : Options.Env) {
      const auto Eq = Setting.find('=');
      const std::string Name = Setting.substr(0, Eq), Value = Setting.substr(Eq + 1);
      Value.empty() ? unsetenv(Name.c_str()) : setenv(Name.c_str(), Value.c_str(), 1);
    }
    if (Options.InChild) Options.InChild();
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

// Under the test command, which installs every tool a test calls, a missing one is a failure
// rather than a skip.
inline bool ToolsRequired() {
  const char* Required = std::getenv("SONOFLEX_REQUIRE_TOOLS");
  return Required && *Required;
}
