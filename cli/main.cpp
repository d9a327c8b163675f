// sonoflex-cli: the batch form of Sonoflex. The sound streams from the input through one stage
// per operation to the output, so memory stays small whatever the file's size.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <variant>

#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "messages/ErrorText.h"
#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "sound/Progress.h"
#include "transform/Resample.h"
#include "transform/Stream.h"
#include "wave/ReadStream.h"
#include "wave/ReaderSource.h"
#include "wave/SoundFiles.h"
#include "wave/Spool.h"
#include "wave/StandardOutput.h"

namespace {

// What the output is made in: blocks of about this many bytes.
constexpr size_t OutputBlock = size_t{1} << 20;

std::string Describe(const std::vector<TOperation>& Operations, TLanguage Language) {
  std::string Text;
  for (const TOperation& Operation : Operations) {
    if (!Text.empty()) Text.append(", ");
    Text.append(Language == TLanguage::Russian ? Operation.Info->RussianLabel
                                               : Operation.Info->EnglishLabel);
    if (Operation.Info->TakesFactor()) {
      Text.append(" ").append(TFactorRule::Text(Operation.Factor));
    }
  }
  return Text.empty() ? (Language == TLanguage::Russian ? "копия" : "copy") : Text;
}

std::unique_ptr<IFrameSource> Chain(std::unique_ptr<IFrameSource> Source,
                                    const std::vector<TOperation>& Operations,
                                    TTerminalProgress& Progress, TLanguage Language) {
  // However long the chain, its stages share about 8 MB of scratch between them.
  const size_t Scratch = std::clamp<size_t>(
      (size_t{8} << 20) / std::max<size_t>(1, Operations.size()), 4096, StageScratchBytes);
  for (auto Operation = Operations.begin(); Operation != Operations.end(); ++Operation) {
    // A stage that reads out of order over one that cannot go back (a library's stream) reads
    // what is made before it from a spool, made once.
    if (Operation->Info->RandomAccess && !Source->RandomAccess()) {
      Progress.Begin(Describe({Operations.begin(), Operation}, Language));
      Source = Spooled(std::move(Source), Progress);
    }
    Source = Operation->Info->Stage(std::move(Source), Operation->Factor, Scratch);
  }
  return Source;
}

// What a run that succeeded has to say beside its result.
struct TRunResult {
  // Samples that had to be clipped to fit the output's type: by the chain's stages, which keep
  // the input's format, and by the writer, summed, since either way they are lost the same.
  uint64_t Clipped = 0;
  // The input's rate, where the output's type lacks it and the sound was resampled.
  std::optional<uint32_t> ResampledFrom;
};

// The input as a frame source, and the bytes of its trailing partial frame. A pipe streams too,
// front to back, unless the chain must read it out of order: then its samples are spooled to a
// temporary file and read from there, so memory stays small whatever the pipe's size. A pipe
// whose writer could not say how long it is streams to its end, and the output's header gets
// the size once it is known.
std::unique_ptr<IFrameSource> Input(ISoundReader& In, const TRequest& Request,
                                    std::optional<TSpool>& Spool, uint64_t& InputTail,
                                    TTerminalProgress& Progress, TLanguage Language) {
  const auto& Ops = Request.Operations;
  if (In.RandomAccess() || std::none_of(Ops.begin(), Ops.end(),
                                        [](const TOperation& o) { return o.Info->RandomAccess; })) {
    auto Source = ReaderSource(In);
    InputTail = In.TailSize();
    return Source;
  }
  Progress.Begin(Language == TLanguage::Russian ? "чтение" : "read");
  Spool.emplace();
  const uint64_t InputSize = In.CopyTo(*Spool, Progress);
  InputTail = InputSize % In.Format().FrameBytes();
  return SpoolSource(*Spool, In.Format(), InputSize);
}

// The chain over the whole sound, or over the passage the request names.
std::unique_ptr<IFrameSource> Transformed(std::unique_ptr<IFrameSource> Source,
                                          const TRequest& Request, TTerminalProgress& Progress,
                                          TLanguage Language) {
  const auto& Ops = Request.Operations;
  if (!Request.Passage()) return Chain(std::move(Source), Ops, Progress, Language);
  // The ends as frames at the input's rate; the end comes after the start, whatever the
  // input's length.
  const uint32_t Rate = Source->Format().SampleRate;
  const uint64_t First = Request.From ? Request.From->Frame(Rate) : 0;
  std::optional<uint64_t> End;
  if (Request.To) End = Request.To->Frame(Rate);
  if (End && First >= *End) {
    Raise(errors::TPassageOrder{Request.From ? Request.FromText : "0", Request.ToText});
  }
  return Spliced(std::move(Source), First, End, [&](std::unique_ptr<IFrameSource> Passage) {
    return Chain(std::move(Passage), Ops, Progress, Language);
  });
}

// Writes Source to Out front to back in blocks, and then its tail where its length is known;
// the gauge counts bytes, of Total where that is known. A source of known length serves the
// same bytes by ReadUpTo as by Read, so both kinds share this one loop.
void Pour(IFrameSource& Source, ISoundWriter& Out, TTerminalProgress& Progress,
          const std::string& Label, std::optional<uint64_t> Total) {
  const uint64_t Size = Source.FrameSize();
  const uint64_t Block = std::max<uint64_t>(1, OutputBlock / Size);
  const auto Buffer = std::make_unique_for_overwrite<uint8_t[]>(Block * Size);
  Progress.Begin(Label, Total.has_value());
  std::optional<TProgressCounter> Counter;
  if (Total) Counter.emplace(Progress, *Total);
  const auto Gauge = [&](uint64_t Done) {
    if (Counter) {
      Counter->At(Done);
    } else {
      Progress.SetBytes(Done);
    }
  };
  for (uint64_t f = 0;; f += Block) {
    const uint64_t n = Source.ReadUpTo(f, Block, Buffer.get());
    Out.Write(Buffer.get(), n * Size);
    Gauge((f + n) * Size);
    if (n < Block) break;
  }
  if (!Source.LengthKnown()) return;
  const std::vector<uint8_t> Tail = Source.Tail();
  Out.Write(Tail.data(), Tail.size());
  Gauge(*Total);
}

TRunResult Run(const TRequest& Request, TTerminalProgress& Progress, TLanguage Language) {
  TRunResult Result;
  // Standard output under any of its names is written as "-" is: replacing the file it is
  // would lose what it held (a log opened by ">>"), and a pipe cannot be replaced at all.
  const bool ToStdout = Request.Output == "-" || NamesStandardOutput(Request.Output);
  // Closed (">&-"), its number would go to the next file opened, the input's, which would then
  // look like the output.
  if (ToStdout && fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
    Raise(errors::TOutputClosed{});
  }
  const bool FromStdin = Request.Input == "-" || NamesStandardInput(Request.Input);
  const auto In = OpenSoundFile(Request.Input, FromStdin ? TInput::StandardInput : TInput::File);
  const TWriteOptions Options{Request.Type, Request.Quality, In->Tags()};
  // Written over as it is read, the input would come out as neither the sound nor the result,
  // so it is refused before a byte is written, as cat refuses it.
  if (ToStdout && In->SameFile(STDOUT_FILENO)) Raise(errors::TInputIsOutput{Request.Input});
  const TSoundFormat Format = In->Format();
  const auto& Ops = Request.Operations;

  std::optional<TSpool> Spool;
  uint64_t InputTail = 0;
  auto Source = Transformed(Input(*In, Request, Spool, InputTail, Progress, Language), Request,
                            Progress, Language);
  // A rate the type lacks is resampled to the one its row takes for it (RateFor).
  if (const uint32_t Rate = FileTypeInfo(Request.Type).RateFor(Format.SampleRate);
      Rate != Format.SampleRate) {
    Source = Resampled(std::move(Source), Rate);
    Result.ResampledFrom = Format.SampleRate;
  }
  // Only a speed-up or slow-down of the whole sound drops the bytes of a trailing partial
  // frame: after a passage they stay at the end. Resampling makes whole frames only, too.
  std::optional<uint64_t> DataSize;
  if (Source->LengthKnown()) {
    const bool Resizes =
        std::any_of(Ops.begin(), Ops.end(), [](const TOperation& o) { return !o.Info->KeepsTail; });
    const bool DropsTail = (Resizes && !Request.Passage()) || Result.ResampledFrom;
    DataSize = Source->FrameCount() * Source->FrameSize() + (DropsTail ? 0 : InputTail);
  }
  const TOutput Output = ToStdout ? TOutput::StandardOutput : TOutput::ReplaceFile;
  const auto Out = CreateSoundFile(Request.Output, Source->Format(), DataSize, Output, Options);
  Pour(*Source, *Out, Progress, Describe(Ops, Language), DataSize);
  Out->Commit(Progress);
  Result.Clipped = Source->Clipped() + Out->Clipped();
  return Result;
}

// Standard output's own errors (a full disk, a closed pipe) fail the run too, and say so.
int Flushed(int Status, TLanguage Language) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return Status;
  const TError Error = errors::TStreamWrite{"-", errno};
  std::fprintf(stderr, "sonoflex-cli: %s\n", ErrorLine(Error, Language).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit or a closed pipe is an ordinary write error, reported and cleaned up,
  // rather than a signal that kills the program mid-save.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  const TLanguage Language = MessageLanguage(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                             std::getenv("LC_MESSAGES"), std::getenv("LANG"));

  TRequest Request;
  try {
    Request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Language);
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "sonoflex-cli: %s\n\n%s", e.what(), UsageText(Language).c_str());
    return 2;
  }
  if (Request.Help) {
    std::fputs(UsageText(Language).c_str(), stdout);
    return Flushed(0, Language);
  }
  if (Request.Version) {
    std::fputs(VersionText, stdout);
    return Flushed(0, Language);
  }

  TTerminalProgress Progress(isatty(STDERR_FILENO) == 1);
  const auto Fail = [&](const std::string& Message) {
    Progress.End();
    std::fprintf(stderr, "sonoflex-cli: %s\n", Message.c_str());
    return 1;
  };
  try {
    const TRunResult Result = Run(Request, Progress, Language);
    Progress.End();
    // Done, and said: the result is as good as the type allows.
    if (Result.ResampledFrom) {
      std::fprintf(
          stderr, "sonoflex-cli: %s\n",
          ResampledLine(Request.Output, *Result.ResampledFrom, Request.Type, Language).c_str());
    }
    if (Result.Clipped > 0) {
      std::fprintf(stderr, "sonoflex-cli: %s\n",
                   ClippedLine(Result.Clipped, Request.Type, Language).c_str());
    }
  } catch (const ESonoflexError& e) {
    // A passage whose end does not follow its start is a wrong command line, found once the
    // input's rate could compare a time with a frame.
    const int Status = std::holds_alternative<errors::TPassageOrder>(e.Error) ? 2 : 1;
    TError Error = e.Error;
    // The chain knows frames, not files: the passage is the input's.
    if (auto* Past = std::get_if<errors::TPassagePastEnd>(&Error)) Past->Path = Request.Input;
    Fail(ErrorLine(Error, Language));
    return Status;
  } catch (const std::bad_alloc&) {
    return Fail(ErrorMessage(errors::TOutOfMemory{}, Language, TClassicTexts::Translated));
  } catch (const std::exception&) {
    // A library's or the standard library's own words are not for the user: ours, with the file.
    return Fail(ErrorLine(errors::TInternalError{Request.Input}, Language));
  }
  return Flushed(0, Language);
}
