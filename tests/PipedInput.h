// Standard input that reads given bytes through a pipe, for a test that reads a pipe as the
// batch program does.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/WaveBuilder.h"

// Standard input reads File through a pipe for the scope's life.
class TPipedInput {
 public:
  explicit TPipedInput(const wave_builder::TBytes& File) {
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    Saved = dup(STDIN_FILENO);
    dup2(Pipe[0], STDIN_FILENO);
    close(Pipe[0]);
    Writer = std::thread([Fd = Pipe[1], &File] {
      for (size_t At = 0; At < File.size();) {
        const ssize_t n = write(Fd, File.data() + At, File.size() - At);
        if (n <= 0) break;
        At += static_cast<size_t>(n);
      }
      close(Fd);
    });
  }
  ~TPipedInput() {
    // What is left unread still drains, so the writer ends.
    char Rest[4096];
    while (read(STDIN_FILENO, Rest, sizeof Rest) > 0) {
    }
    Writer.join();
    dup2(Saved, STDIN_FILENO);
    close(Saved);
  }

 private:
  int Saved = -1;
  std::thread Writer;
};
