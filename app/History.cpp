#include "app/History.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "sound/Errors.h"
#include "sound/Memory.h"
#include "sound/Progress.h"
#include "sound/SampleBuffer.h"
#include "wave/FileUtils.h"

namespace {

// The writer's and the reader's blocks: small enough that a cancelled write stops at once and
// the gauge moves while a sound is read back.
constexpr size_t Block = size_t{4} << 20;

std::string SpoolFolder() {
  const char* Dir = std::getenv("TMPDIR");
  return Dir && *Dir ? Dir : "/tmp";
}

// An unnamed file in Folder, or the system's reason why there is none.
TDescriptor UnnamedFile(const std::string& Folder, int& Error) {
  TDescriptor File(open(Folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (!File && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a private name, removed at once.
    std::string Pattern = Folder + "/.sonoflex-history-XXXXXX";
    File.Reset(mkostemp(Pattern.data(), O_CLOEXEC));
    if (File) unlink(Pattern.c_str());
  }
  if (!File) Error = errno;
  return File;
}

// Sets aside Size bytes of the disk for File, so that writing them cannot run out of room
// later; 0 or the system's reason.
int SetAside(int File, uint64_t Size) {
  if (Size == 0) return 0;
  const int Result = fallocate(File, 0, 0, static_cast<off_t>(Size));
  if (Result == 0) return 0;
  const int Error = errno;
  if (Error != EOPNOTSUPP && Error != ENOSYS) return Error;
  // The file system cannot set space aside: it must at least have the room free now.
  struct statvfs Fs;
  if (fstatvfs(File, &Fs) != 0) return 0;
  return uint64_t{Fs.f_bavail} * Fs.f_frsize >= Size ? 0 : ENOSPC;
}

}  // namespace

struct TSpooledBytes {
  enum class TState { Queued, Writing, Written, Taken, Failed };

  std::mutex Lock;
  std::condition_variable Changed;
  TState State = TState::Queued;
  std::atomic<bool> Cancel{false};
  TSampleBytes Bytes;  // until they are written
  uint64_t Size = 0;
  TDescriptor File;
  std::string Folder;
  int Error = 0;  // Failed: the system's reason
};

using TState = TSpooledBytes::TState;

// One thread that writes the queued sounds to their files, oldest first, and frees their memory
// once each is on disk.
class THistory::TWriter {
 public:
  TWriter() : Thread([this] { Run(); }) {}
  ~TWriter() {
    {
      const std::lock_guard Guard(Lock);
      Stop = true;
      for (const auto& Job : Queue) Job->Cancel = true;
    }
    Wake.notify_all();
    Thread.join();
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void Push(std::shared_ptr<TSpooledBytes> Job) {
    {
      const std::lock_guard Guard(Lock);
      Queue.push_back(std::move(Job));
    }
    Wake.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      std::shared_ptr<TSpooledBytes> Job;
      {
        std::unique_lock Guard(Lock);
        Wake.wait(Guard, [this] { return Stop || !Queue.empty(); });
        if (Queue.empty()) return;
        Job = std::move(Queue.front());
        Queue.pop_front();
      }
      Write(*Job);
    }
  }

  static void Write(TSpooledBytes& Job) {
    {
      const std::lock_guard Guard(Job.Lock);
      if (Job.State != TState::Queued) return;  // taken back before its turn came
      Job.State = TState::Writing;
    }
    // The bytes are the writer's alone while it writes: whoever wants them asks it to stop.
    int Error = 0;
    bool Cancelled = false;
    for (uint64_t At = 0; At < Job.Size && !Error;) {
      if (Job.Cancel.load()) {
        Cancelled = true;
        break;
      }
      const size_t Count = static_cast<size_t>(std::min<uint64_t>(Block, Job.Size - At));
      const ssize_t n =
          pwrite(Job.File.Get(), Job.Bytes.data() + At, Count, static_cast<off_t>(At));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Error = n < 0 ? errno : ENOSPC;
        break;
      }
      At += static_cast<uint64_t>(n);
    }
    if (!Cancelled && !Error) {
      // The system's cache of the file would keep the memory about to be given back: it goes,
      // once the bytes are on disk, so that a command which needs the memory finds it free.
      if (fdatasync(Job.File.Get()) != 0 && errno != EINVAL) Error = errno;
      (void)posix_fadvise(Job.File.Get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    {
      // The memory goes back to the system before anyone hears the sound is on disk, so that
      // whoever waited for that finds it free.
      const std::lock_guard Guard(Job.Lock);
      if (Cancelled) {
        Job.State = TState::Queued;  // back to its owner, in memory as it was
      } else {
        Job.State = Error ? TState::Failed : TState::Written;
        Job.Error = Error;
        Job.Bytes = TSampleBytes();
        if (Error) Job.File.Reset();
      }
    }
    Job.Changed.notify_all();
  }

  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<std::shared_ptr<TSpooledBytes>> Queue;
  bool Stop = false;
  std::thread Thread;
};

namespace {

// Asks a queued or running write to stop and waits for it; afterwards the sound is either
// in memory (Queued) or in its file (Written), or lost (Failed).
TState Settle(TSpooledBytes& Job, std::unique_lock<std::mutex>& Guard) {
  Job.Cancel = true;
  Job.Changed.wait(Guard, [&] { return Job.State != TState::Writing; });
  return Job.State;
}

void Abandon(THistoryStep& Step) {
  if (Step.Spooled) Step.Spooled->Cancel = true;
}

}  // namespace

THistory::THistory(uint64_t Budget, size_t MaxSteps) : Budget(Budget), MaxSteps(MaxSteps) {}

THistory::~THistory() {
  Clear();
}

THistory::THistory(THistory&&) noexcept = default;

THistory& THistory::operator=(THistory&& Other) noexcept {
  if (this != &Other) {
    Clear();
    Writer.reset();
    Budget = Other.Budget;
    MaxSteps = Other.MaxSteps;
    Done = std::move(Other.Done);
    Undone = std::move(Other.Undone);
    Kept = std::exchange(Other.Kept, 0);
    LostSteps = std::move(Other.LostSteps);
    Writer = std::move(Other.Writer);
  }
  return *this;
}

uint64_t THistory::DefaultBudget() {
  constexpr uint64_t Most = uint64_t{2} << 30;
  const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  uint64_t Total = MemoryFigures().Total;
  if (Pages > 0 && PageSize > 0) {
    Total = std::min(Total, static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize));
  }
  if (Total == 0 || Total == UINT64_MAX) return Most / 4;
  return std::min(Most, Total / 4);
}

size_t THistory::SpooledSteps() const {
  return static_cast<size_t>(
      std::count_if(Done.begin(), Done.end(), [](const auto& s) { return s.Spooled != nullptr; }));
}

bool THistory::Add(THistoryStep Step) {
  for (THistoryStep& Old : Undone) Abandon(Old);
  Undone.clear();
  Kept += Step.Kept.size();
  Done.push_back(std::move(Step));
  return Trim(Budget);
}

bool THistory::NextUndoLost() const {
  const auto& Job = Done.back().Spooled;
  if (!Job) return false;
  const std::lock_guard Guard(Job->Lock);
  return Job->State == TState::Failed;
}

void THistory::ForgetLost() {
  const auto& Job = Done.back().Spooled;
  LostSteps = TLostSteps{Job->Folder, Job->Error};
  for (THistoryStep& Step : Done) {
    if (!Step.Spooled) Kept -= Step.Kept.size();
    Abandon(Step);
  }
  Done.clear();
}

TSampleBytes THistory::TakeKept(IProgressSink& Gauge) {
  THistoryStep& Step = Done.back();
  if (!Step.Spooled) {
    Kept -= Step.Kept.size();
    return std::move(Step.Kept);
  }
  TSpooledBytes& Job = *Step.Spooled;
  {
    std::unique_lock Guard(Job.Lock);
    switch (Settle(Job, Guard)) {
      case TState::Queued:
        // Still in memory: no need to wait for the disk.
        Job.State = TState::Taken;
        return std::move(Job.Bytes);
      case TState::Written:
        break;
      case TState::Failed:
        Raise(errors::TStreamWrite{Job.Folder, Job.Error});
      case TState::Writing:
      case TState::Taken:
        Raise(errors::TStreamRead{Job.Folder, EINVAL});
    }
  }
  // On disk: read back into a fresh buffer; the file stays until the undo is done.
  TSampleBytes Bytes = NewSampleBuffer(Job.Size);
  TProgressCounter Counter(Gauge, Job.Size);
  Counter.Loop(0, Job.Size, 0, Block, [&](uint64_t Begin, uint64_t End) {
    for (uint64_t At = Begin; At < End;) {
      const ssize_t n = pread(Job.File.Get(), Bytes.data() + At, End - At, static_cast<off_t>(At));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Raise(errors::TStreamRead{Job.Folder, errno});
      if (n == 0) Raise(errors::TFileEndsEarly{Job.Folder, At});
      At += static_cast<uint64_t>(n);
    }
  });
  return Bytes;
}

void THistory::Undid() {
  THistoryStep Step = std::move(Done.back());
  Done.pop_back();
  if (!Step.Spooled) Kept -= Step.Kept.size();
  Abandon(Step);
  Step.Kept = {};
  Step.Spooled.reset();
  Undone.push_back(std::move(Step));
}

bool THistory::Redid(TSampleBytes KeptAgain) {
  THistoryStep Step = std::move(Undone.back());
  Undone.pop_back();
  Step.Kept = std::move(KeptAgain);
  Kept += Step.Kept.size();
  Done.push_back(std::move(Step));
  return Trim(Budget);
}

void THistory::Clear() {
  for (THistoryStep& Step : Done) Abandon(Step);
  Done.clear();
  Undone.clear();
  Kept = 0;
  LostSteps.reset();
}

void THistory::MoveToDisk(IProgressSink& Pump) {
  Trim(0);
  for (const THistoryStep& Step : Done) {
    if (!Step.Spooled) continue;
    TSpooledBytes& Job = *Step.Spooled;
    std::unique_lock Guard(Job.Lock);
    while (Job.State == TState::Queued || Job.State == TState::Writing) {
      Job.Changed.wait_for(Guard, std::chrono::milliseconds(20));
      Guard.unlock();
      Pump.ProcessMessages();
      Guard.lock();
    }
  }
}

bool THistory::Trim(uint64_t Limit) {
  // The oldest go first: the steps are taken back newest first, so the rest stay usable.
  while (Done.size() > MaxSteps) {
    if (!Done.front().Spooled) Kept -= Done.front().Kept.size();
    Abandon(Done.front());
    Done.pop_front();
  }
  bool AllKept = true;
  for (size_t i = 0; i < Done.size() && Kept > Limit;) {
    if (Done[i].Spooled || Done[i].Kept.empty()) {
      ++i;
    } else if (Spool(i)) {
      ++i;
    } else {
      AllKept = false;
      i = 0;  // the steps up to it are gone
    }
  }
  return AllKept;
}

bool THistory::Spool(size_t i) {
  THistoryStep& Step = Done[i];
  auto Job = std::make_shared<TSpooledBytes>();
  Job->Folder = SpoolFolder();
  Job->Size = Step.Kept.size();
  int Error = 0;
  Job->File = UnnamedFile(Job->Folder, Error);
  if (Job->File) Error = SetAside(Job->File.Get(), Job->Size);
  if (!Error && !Writer) {
    try {
      Writer = std::make_unique<TWriter>();
    } catch (const std::system_error& e) {
      Error = e.code().value();  // no thread to be had
    }
  }
  if (Error) {
    // No room for it: it cannot be undone, and so neither can anything before it.
    LostSteps = TLostSteps{Job->Folder, Error};
    for (size_t j = 0; j <= i; ++j) {
      if (!Done[j].Spooled) Kept -= Done[j].Kept.size();
      Abandon(Done[j]);
    }
    Done.erase(Done.begin(), Done.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return false;
  }
  Kept -= Step.Kept.size();
  Job->Bytes = std::move(Step.Kept);
  Step.Kept = {};
  Step.Spooled = Job;
  Writer->Push(std::move(Job));
  return true;
}
