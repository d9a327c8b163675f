// The file streams under a system that misbehaves as real ones do: reads that give a few bytes
// at a time or are interrupted, a failing fsync, a disk that fills up. The streams are given a
// system of the test's own, so no root, no device and no real fault is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sound/Errors.h"
#include "tests/PipedInput.h"
#include "tests/RecordingSink.h"
#include "tests/WaveBuilder.h"
#include "wave/ReadStream.h"
#include "wave/ReaderSource.h"
#include "wave/ReplacingFile.h"
#include "wave/Spool.h"
#include "wave/StandardOutput.h"
#include "wave/System.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

using namespace wave_builder;
namespace fs = std::filesystem;

namespace {

class TFaultySystem final : public TRealSystem {
 public:
  // The most bytes one read gives, and every how many reads one is interrupted first.
  size_t ReadLimit = std::numeric_limits<size_t>::max();
  unsigned InterruptEvery = 0;
  // The error fsync of a file gives (0: none).
  int FsyncError = 0;
  // How many bytes writes still place before the disk is full.
  uint64_t Room = std::numeric_limits<uint64_t>::max();
  // The durability steps, in the order they were taken.
  std::vector<std::string> Steps;
  // The error splice gives (0: none; EINTR: every other call), and how often it was called.
  int SpliceError = 0;
  unsigned Splices = 0;

  ssize_t Read(int Fd, void* Buffer, size_t Count) override {
    if (Interrupted()) return -1;
    return TRealSystem::Read(Fd, Buffer, std::min(Count, ReadLimit));
  }
  ssize_t PRead(int Fd, void* Buffer, size_t Count, off_t At) override {
    if (Interrupted()) return -1;
    return TRealSystem::PRead(Fd, Buffer, std::min(Count, ReadLimit), At);
  }
  ssize_t Write(int Fd, const void* Buffer, size_t Count) override {
    if (Full()) return -1;
    return Placed(TRealSystem::Write(Fd, Buffer, Fits(Count)));
  }
  ssize_t PWrite(int Fd, const void* Buffer, size_t Count, off_t At) override {
    if (Full()) return -1;
    return Placed(TRealSystem::PWrite(Fd, Buffer, Fits(Count), At));
  }
  ssize_t Splice(int From, int To, loff_t* ToAt, size_t Count, unsigned Flags) override {
    ++Splices;
    if (SpliceError != 0 && (SpliceError != EINTR || Splices % 2 == 1)) {
      errno = SpliceError;
      return -1;
    }
    return TRealSystem::Splice(From, To, ToAt, Count, Flags);
  }
  int Fsync(int Fd) override {
    struct stat St;
    const bool Folder = fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode);
    Steps.push_back(Folder ? "fsync folder" : "fsync file");
    if (!Folder && FsyncError != 0) {
      errno = FsyncError;
      return -1;
    }
    return TRealSystem::Fsync(Fd);
  }
  int LinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) override {
    Steps.push_back("link");
    return TRealSystem::LinkAt(FromFolder, From, ToFolder, To, Flags);
  }
  int RenameAt(int FromFolder, const char* From, int ToFolder, const char* To) override {
    Steps.push_back("rename");
    return TRealSystem::RenameAt(FromFolder, From, ToFolder, To);
  }

 private:
  bool Interrupted() {
    if (InterruptEvery == 0 || ++Reads % InterruptEvery != 0) return false;
    errno = EINTR;
    return true;
  }
  bool Full() {
    if (Room > 0) return false;
    errno = ENOSPC;
    return true;
  }
  size_t Fits(size_t Count) const { return static_cast<size_t>(std::min<uint64_t>(Count, Room)); }
  ssize_t Placed(ssize_t n) {
    if (n > 0) Room -= static_cast<uint64_t>(n);
    return n;
  }
  unsigned Reads = 0;
};

TEST(StreamFaults, ShortAndInterruptedReadsGiveTheWholeSound) {
  const TBytes Samples = Ramp(300001);  // an odd size: a partial frame at the end
  const TBytes File = Riff({Fmt(1, 2, 8000, 16), TChunk{"LIST", Ramp(77)}, Data(Samples)});
  TTempDir Dir;
  WriteFile(Dir / "in.wav", File);
  for (const size_t Limit : {size_t{1}, size_t{7}, size_t{4093}}) {
    for (const TInput Input : {TInput::File, TInput::StandardInput}) {
      TFaultySystem System;
      System.ReadLimit = Limit;
      System.InterruptEvery = 5;
      const std::string Case =
          std::to_string(Limit) +
          (Input == TInput::File ? " bytes a read, file" : " bytes a read, pipe");
      std::optional<TPipedInput> Piped;
      if (Input == TInput::StandardInput) Piped.emplace(File);
      TWaveReader Reader(TReadStream(Dir / "in.wav", Input, System));
      TRecordingSink Sink;
      TSoundData s;
      Reader.ReadSound(s, Sink);
      EXPECT_EQ(s.Data, Samples) << Case;
    }
  }
}

// A pipe moved into a spool after a few bytes were read from it: the read-ahead's bytes first,
// then the pipe's, spliced or, where the system cannot splice, copied.
TEST(StreamFaults, APipeMovedIntoASpoolIsWholeWhateverSpliceDoes) {
  const TBytes Bytes = Ramp(300001);
  for (const int Error : {0, EINTR, EINVAL, ENOSYS}) {
    TFaultySystem System;
    System.SpliceError = Error;
    TPipedInput Piped(Bytes);
    TReadStream In("-", TInput::StandardInput, System);
    TBytes Head(10);
    In.ReadBuffer(Head.data(), Head.size());
    TSpool Spool(System);
    Spool.WriteBuffer(Head.data(), Head.size());
    while (Spool.MoveFrom(In, 70000) > 0) {
    }
    TBytes Back(Bytes.size());
    Spool.SetPosition(0);
    Spool.ReadBuffer(Back.data(), Back.size());
    EXPECT_EQ(Back, Bytes) << Error;
    EXPECT_EQ(Spool.Size(), Bytes.size()) << Error;
    EXPECT_GT(System.Splices, 0u) << Error;
  }
  // Any other error is the spool's, in writing.
  TFaultySystem System;
  System.SpliceError = EIO;
  TPipedInput Piped(Bytes);
  TReadStream In("-", TInput::StandardInput, System);
  TSpool Spool(System);
  try {
    while (Spool.MoveFrom(In, 70000) > 0) {
    }
    ADD_FAILURE() << "no error";
  } catch (const ESonoflexError& e) {
    const auto* Failed = std::get_if<errors::TSpoolFailed>(&e.Error);
    ASSERT_NE(Failed, nullptr);
    EXPECT_EQ(Failed->Step, errors::TSpoolStep::Write);
    EXPECT_EQ(Failed->SystemError, EIO);
  }
}

TEST(StreamFaults, AFailedFsyncFailsTheSaveAndKeepsTheOldFile) {
  TTempDir Dir;
  WriteFile(Dir / "old.wav", {1, 2, 3});
  for (const TTemporary Temporary : {TTemporary::Unnamed, TTemporary::Named}) {
    TFaultySystem System;
    System.FsyncError = EIO;
    try {
      TWaveWriter File(std::make_unique<TReplacingFile>(Dir / "old.wav", Temporary, System),
                       {1, 8000, 8}, 10);
      File.Write(Ramp(10).data(), 10);
      TRecordingSink Sink;
      File.Commit(Sink);
      ADD_FAILURE() << "no error";
    } catch (const ESonoflexError& e) {
      const auto* Write = std::get_if<errors::TStreamWrite>(&e.Error);
      ASSERT_NE(Write, nullptr);
      EXPECT_EQ(Write->SystemError, EIO);
    }
    EXPECT_EQ(ReadFile(Dir / "old.wav"), (TBytes{1, 2, 3}));
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"old.wav"});
  }
}

// The bytes are on disk before any name points to them, and the name is on disk after.
TEST(StreamFaults, TheFileIsSyncedBeforeItIsNamed) {
  TTempDir Dir;
  WriteFile(Dir / "old.wav", {1, 2, 3});
  struct TCase {
    const char* Target;
    TTemporary Temporary;
    std::vector<std::string> Steps;
  };
  for (const TCase& c : {
           TCase{"new.wav", TTemporary::Unnamed, {"fsync file", "link", "fsync folder"}},
           TCase{"old.wav", TTemporary::Unnamed, {"fsync file", "link", "rename", "fsync folder"}},
           TCase{"old.wav", TTemporary::Named, {"fsync file", "rename", "fsync folder"}},
       }) {
    TFaultySystem System;
    TReplacingFile File(Dir / c.Target, c.Temporary, System);
    File.WriteBuffer("RIFF", 4);
    TRecordingSink Sink;
    File.Commit(Sink);
    EXPECT_EQ(System.Steps, c.Steps) << c.Target;
    EXPECT_EQ(ReadFile(Dir / c.Target), (TBytes{'R', 'I', 'F', 'F'}));
  }
}

TEST(StreamFaults, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
  TTempDir Dir;
  WriteFile(Dir / "old.wav", {1, 2, 3});
  // Full before the header, within it, and within the samples.
  for (const uint64_t Room : {uint64_t{0}, uint64_t{20}, uint64_t{5000}}) {
    TFaultySystem System;
    System.Room = Room;
    try {
      TWaveWriter File(std::make_unique<TReplacingFile>(Dir / "old.wav", TTemporary::Named, System),
                       {1, 8000, 8}, 100000);
      const TBytes Samples = Ramp(100000);
      File.Write(Samples.data(), Samples.size());
      TRecordingSink Sink;
      File.Commit(Sink);
      ADD_FAILURE() << "no error with room for " << Room;
    } catch (const ESonoflexError& e) {
      const auto* Write = std::get_if<errors::TStreamWrite>(&e.Error);
      ASSERT_NE(Write, nullptr) << Room;
      EXPECT_EQ(Write->SystemError, ENOSPC) << Room;
    }
    EXPECT_EQ(ReadFile(Dir / "old.wav"), (TBytes{1, 2, 3})) << Room;
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"old.wav"}) << Room;
  }
}

}  // namespace
