#include "transform/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "sound/Errors.h"

namespace {

// A buffer that grows to the largest size asked of it and is kept for the next block.
class TScratch {
 public:
  uint8_t* Get(size_t Size) {
    if (Size > Capacity) {
      Buffer = std::make_unique_for_overwrite<uint8_t[]>(Size);
      Capacity = Size;
    }
    return Buffer.get();
  }

 private:
  std::unique_ptr<uint8_t[]> Buffer;
  size_t Capacity = 0;
};

class TMemorySource final : public IFrameSource {
 public:
  TMemorySource(TSoundFormat Format, std::span<const uint8_t> Bytes)
      : Layout(Format), Bytes(Bytes), Frames(WholeFrames(Format, Bytes.size())) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    if (Count != 0) std::memcpy(Out, Bytes.data() + First * FrameSize(), Count * FrameSize());
  }

  std::vector<uint8_t> Tail() override {
    return {Bytes.begin() + Frames * FrameSize(), Bytes.end()};
  }

  const uint8_t* View(uint64_t First, uint64_t Count) override {
    CheckRange(First, Count);
    return Bytes.data() + First * FrameSize();
  }

 private:
  TSoundFormat Layout;
  std::span<const uint8_t> Bytes;
  uint64_t Frames;
};

std::unique_ptr<IFrameSource> Checked(std::unique_ptr<IFrameSource> Input) {
  if (!Input) Raise(errors::TNoFrameSource{});
  if (Input->FrameSize() == 0) Raise(errors::TFloatingPointDivisionByZero{});
  return Input;
}

class TStage : public IFrameSource {
 public:
  TSoundFormat Format() const override { return Layout; }
  // Of an input whose length is not known yet, what its frames seen so far make.
  uint64_t FrameCount() const override { return Known ? Frames : Count(*Input, K); }
  bool LengthKnown() const override { return Known; }
  bool RandomAccess() const override { return Input->RandomAccess(); }
  uint64_t Clipped() const override { return Input->Clipped(); }

 protected:
  TStage(std::unique_ptr<IFrameSource> In, uint64_t (*Count)(const IFrameSource&, unsigned),
         unsigned K, size_t Scratch = StageScratchBytes)
      : Input(Checked(std::move(In))),
        Layout(Input->Format()),
        Step(Layout.FrameBytes()),
        Known(Input->LengthKnown()),
        Frames(Known ? Count(*Input, K) : 0),
        Count(Count),
        K(K),
        Budget(Scratch) {}

  // Frames per block when each frame needs Bytes of scratch.
  uint64_t FramesPerBlock(size_t Bytes) const { return std::max<uint64_t>(1, Budget / Bytes); }

  // What one pass of a read did: the frames it was to make, and those it made, fewer only where
  // an input of unknown length ended.
  struct TPass {
    uint64_t Meant, Made;
  };

  // Serves frames [First, First + Count) to Out pass by pass, Pass(First', Count', Out') making
  // the first frames of what is left, and says how many there were.
  template <class TMake>
  uint64_t InPasses(uint64_t First, uint64_t Count, uint8_t* Out, TMake&& Pass) {
    uint64_t Done = 0;
    while (Count > 0) {
      const TPass p = Pass(First, Count, Out);
      Done += p.Made;
      if (p.Made < p.Meant) break;
      First += p.Meant;
      Count -= p.Meant;
      Out += p.Meant * Step;
    }
    return Done;
  }

  // Input frames [First, First + Count): where they lie when the input holds them in memory,
  // else read into Scratch.
  const uint8_t* InputFrames(uint64_t First, uint64_t Count, TScratch& Scratch) {
    if (const uint8_t* Held = Input->View(First, Count)) return Held;
    uint8_t* In = Scratch.Get(Count * Step);
    Input->Read(First, Count, In);
    return In;
  }

  std::unique_ptr<IFrameSource> Input;
  TSoundFormat Layout;
  size_t Step;  // frame size
  bool Known;
  uint64_t Frames;
  uint64_t (*Count)(const IFrameSource&, unsigned);
  unsigned K;
  size_t Budget;  // scratch bytes at most
};

// The frame count of a row's function for the stage's input.
template <uint64_t (*Count)(uint64_t, size_t, unsigned)>
uint64_t StageFrames(const IFrameSource& Input, unsigned K) {
  return Count(Input.FrameCount(), Input.FrameSize(), K);
}

class TReverse final : public TStage {
 public:
  explicit TReverse(std::unique_ptr<IFrameSource> In)
      : TStage(std::move(In), StageFrames<ReversedFrames>, 1) {}

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    const uint64_t F = FrameCount(), Block = FramesPerBlock(Step);
    // Reversed in place in Out, a block at a time while it is in cache.
    InPasses(First, Count, Out, [&](uint64_t At, uint64_t Left, uint8_t* To) {
      const uint64_t n = std::min(Left, Block);
      Input->Read(F - At - n, n, To);
      SwapMirroredFrames(To, n - 1, 0, n / 2, Step);
      return TPass{n, n};
    });
  }

  std::vector<uint8_t> Tail() override { return Input->Tail(); }
};

class TSpeedUp final : public TStage {
 public:
  TSpeedUp(std::unique_ptr<IFrameSource> In, unsigned K, size_t Scratch)
      : TStage(std::move(In), StageFrames<SpedUpFrames>, K, Scratch) {}

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    const uint64_t Block = FramesPerBlock(Step * K);
    InPasses(First, Count, Out, [&](uint64_t At, uint64_t Left, uint8_t* To) {
      const uint64_t n = std::min(Left, Block), Needed = (n - 1) * K + 1;
      KeepEveryKthFrame(InputFrames(At * K, Needed, Scratch), To, n, K, Step);
      return TPass{n, n};
    });
  }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (Known) return IFrameSource::ReadUpTo(First, Count, Out);
    // Output frame i is there when the whole group of K input frames it starts is: the
    // input's last partial group makes none, as FrameCount / K says of a known length.
    const uint64_t Block = FramesPerBlock(Step * K);
    return InPasses(First, Count, Out, [&](uint64_t At, uint64_t Left, uint8_t* To) {
      const uint64_t n = std::min(Left, Block);
      uint8_t* In = Scratch.Get(n * K * Step);
      const uint64_t Made = Input->ReadUpTo(At * K, n * K, In) / K;
      if (Made > 0) KeepEveryKthFrame(In, To, Made, K, Step);
      return TPass{n, Made};
    });
  }

  std::vector<uint8_t> Tail() override { return {}; }

 private:
  TScratch Scratch;
};

class TSlowDown final : public TStage {
 public:
  TSlowDown(std::unique_ptr<IFrameSource> In, unsigned K, size_t Scratch)
      : TStage(std::move(In), StageFrames<SlowedDownFrames>, K, Scratch) {}

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    InSegments(First, Count, Out, [this](uint64_t s, uint64_t m, uint8_t* To) {
      const uint64_t Have = std::min(m + 1, Input->FrameCount() - s);
      return Segments(InputFrames(s, Have, Scratch), Have, m, To);
    });
  }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (Known) return IFrameSource::ReadUpTo(First, Count, Out);
    // One frame more is read, to learn whether the last segment has a next frame to run to or
    // starts at the input's last frame, which holds.
    return InSegments(First, Count, Out, [this](uint64_t s, uint64_t m, uint8_t* To) {
      uint8_t* In = Scratch.Get((m + 1) * Step);
      return Segments(In, Input->ReadUpTo(s, m + 1, In), m, To);
    });
  }

  std::vector<uint8_t> Tail() override { return {}; }

 private:
  // Segment s is the K frames that input frame s starts. Each pass makes the segments that
  // cover its frames with one read of the input, so a chain of stages reads its source once
  // per block, however its blocks fall on the segments. Make(s, m, Out) writes segments
  // [s, s + m) to Out and says how many there were.
  template <class TMake>
  uint64_t InSegments(uint64_t First, uint64_t Count, uint8_t* Out, TMake&& Make) {
    const uint64_t MaxSegments = FramesPerBlock(Step * K);
    return InPasses(First, Count, Out, [&](uint64_t At, uint64_t Left, uint8_t* To) {
      const uint64_t s = At / K, l = At % K;
      const uint64_t n = std::min(Left, MaxSegments * K - l);
      const uint64_t m = (l + n + K - 1) / K;
      // Partly wanted segments are made whole aside, and the wanted frames copied.
      const bool Direct = l == 0 && n % K == 0;
      uint8_t* Whole = Direct ? To : Part.Get(m * K * Step);
      const uint64_t Made = Make(s, m, Whole) * K;
      const uint64_t Got = Made > l ? std::min(n, Made - l) : 0;
      if (!Direct) std::memcpy(To, Whole + l * Step, Got * Step);
      return TPass{n, Got};
    });
  }

  // Writes segments [s, s + m) to Out from In, the Have input frames from s on that there are
  // (m + 1 at most): those of input frames with a next one interpolate, the input's last
  // frame's holds. Says how many segments there were.
  uint64_t Segments(const uint8_t* In, uint64_t Have, uint64_t m, uint8_t* Out) {
    if (Have == 0) return 0;
    const uint64_t Lines = std::min(m, Have - 1);
    if (Lines > 0) InterpolateFrames(In, Out, Lines, K, Layout);
    if (Lines < m) HoldFrame(In + Lines * Step, Out + Lines * K * Step, K, Step);
    return std::min(m, Have);
  }

  TScratch Scratch, Part;
};

// Frames [First, First + Count) of an input the splice holds: the bottom of the passage's
// chain. Of an input of unknown length, its length shows where the input or the passage ends.
class TWindow final : public IFrameSource {
 public:
  TWindow(IFrameSource& Input, uint64_t First, uint64_t Count)
      : Input(Input), First(First), Count(Count) {}

  TSoundFormat Format() const override { return Input.Format(); }
  uint64_t FrameCount() const override {
    const uint64_t Seen = Input.FrameCount();
    return Seen > First ? std::min(Count, Seen - First) : 0;
  }
  bool LengthKnown() const override { return Input.LengthKnown(); }
  void Read(uint64_t At, uint64_t n, uint8_t* Out) override {
    CheckRange(At, n);
    Input.Read(First + At, n, Out);
  }
  uint64_t ReadUpTo(uint64_t At, uint64_t n, uint8_t* Out) override {
    if (Input.LengthKnown()) return IFrameSource::ReadUpTo(At, n, Out);
    if (At >= Count) return 0;
    return Input.ReadUpTo(First + At, std::min(n, Count - At), Out);
  }
  const uint8_t* View(uint64_t At, uint64_t n) override {
    CheckRange(At, n);
    return Input.View(First + At, n);
  }
  std::vector<uint8_t> Tail() override { return {}; }

 private:
  IFrameSource& Input;
  uint64_t First, Count;
};

class TSplice final : public IFrameSource {
 public:
  TSplice(std::unique_ptr<IFrameSource> In, uint64_t First, std::optional<uint64_t> End,
          const TChainMaker& Chain)
      : Input(Checked(std::move(In))), First(First), Bounded(End.has_value()) {
    Stop = End.value_or(std::numeric_limits<uint64_t>::max());
    if (Input->LengthKnown()) {
      const uint64_t F = Input->FrameCount();
      if (First >= F) Raise(errors::TPassagePastEnd{First, F});
      Stop = std::min(Stop, F);
      Bounded = true;
    }
    if (First >= Stop) Raise(errors::TPassagePastEnd{First, Stop});
    Passage = Chain(std::make_unique<TWindow>(*Input, First, Stop - First));
    if (!Passage || Passage->Format() != Input->Format()) Raise(errors::TNoFrameSource{});
    if (Input->LengthKnown()) Middle = Passage->FrameCount();
  }

  TSoundFormat Format() const override { return Input->Format(); }
  bool LengthKnown() const override { return Input->LengthKnown(); }
  // The passage's chain reads the input through a window that counts nothing itself.
  uint64_t Clipped() const override { return Input->Clipped() + Passage->Clipped(); }
  uint64_t FrameCount() const override {
    if (!Input->LengthKnown()) return Served;
    return First + *Middle + (Input->FrameCount() - Stop);
  }

  void Read(uint64_t At, uint64_t Count, uint8_t* Out) override {
    CheckRange(At, Count);
    const size_t Step = FrameSize();
    while (Count > 0) {
      uint64_t n = Count;
      if (At < First) {
        n = std::min(Count, First - At);
        Input->Read(At, n, Out);
      } else if (At - First < *Middle) {
        n = std::min(Count, *Middle - (At - First));
        Passage->Read(At - First, n, Out);
      } else {
        Input->Read(Stop + (At - First - *Middle), n, Out);
      }
      At += n;
      Count -= n;
      Out += n * Step;
    }
  }

  uint64_t ReadUpTo(uint64_t At, uint64_t Count, uint8_t* Out) override {
    if (Input->LengthKnown()) return IFrameSource::ReadUpTo(At, Count, Out);
    // Front to back; the passage's length shows where its chain ends.
    const size_t Step = FrameSize();
    uint64_t Done = 0;
    while (Count > 0) {
      uint64_t Got = 0;
      bool Ended = false;
      if (At < First) {
        const uint64_t Meant = std::min(Count, First - At);
        Got = Input->ReadUpTo(At, Meant, Out);
        if (Got < Meant) Raise(errors::TPassagePastEnd{First, At + Got});
      } else if (!Middle) {
        if (!Started) {
          // An input that ends where the passage would begin leaves it empty.
          std::vector<uint8_t> Frame(Step);
          if (Input->ReadUpTo(First, 1, Frame.data()) == 0) {
            Raise(errors::TPassagePastEnd{First, First});
          }
          Started = true;
        }
        Got = Passage->ReadUpTo(At - First, Count, Out);
        if (Got < Count) {
          Middle = At - First + Got;
          // A passage to the input's end leaves nothing after it.
          Ended = !Bounded;
        }
      } else if (Bounded) {
        Got = Input->ReadUpTo(Stop + (At - First - *Middle), Count, Out);
        Ended = Got < Count;
      } else {
        break;
      }
      Done += Got;
      At += Got;
      Count -= Got;
      Out += Got * Step;
      Served = std::max(Served, At);
      if (Ended) break;
    }
    return Done;
  }

  std::vector<uint8_t> Tail() override { return Input->Tail(); }

 private:
  std::unique_ptr<IFrameSource> Input;  // declared first: the passage's chain reads it
  uint64_t First, Stop = 0;
  bool Bounded;  // the passage ends at Stop, and the input goes on after it
  std::unique_ptr<IFrameSource> Passage;
  std::optional<uint64_t> Middle;  // the frames the chain makes of the passage, once known
  bool Started = false;
  uint64_t Served = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> Spliced(std::unique_ptr<IFrameSource> Input, uint64_t First,
                                      std::optional<uint64_t> End, const TChainMaker& Chain) {
  return std::make_unique<TSplice>(std::move(Input), First, End, Chain);
}

std::unique_ptr<IFrameSource> MemorySource(TSoundFormat Format, std::span<const uint8_t> Bytes) {
  return std::make_unique<TMemorySource>(Format, Bytes);
}

std::unique_ptr<IFrameSource> Reversed(std::unique_ptr<IFrameSource> Input) {
  return std::make_unique<TReverse>(std::move(Input));
}

std::unique_ptr<IFrameSource> SpedUp(std::unique_ptr<IFrameSource> Input, unsigned K,
                                     size_t Scratch) {
  CheckFactor(K);
  return std::make_unique<TSpeedUp>(std::move(Input), K, Scratch);
}

std::unique_ptr<IFrameSource> SlowedDown(std::unique_ptr<IFrameSource> Input, unsigned K,
                                         size_t Scratch) {
  CheckFactor(K);
  return std::make_unique<TSlowDown>(std::move(Input), K, Scratch);
}

void CheckFactor(unsigned K) {
  if (K < 2 || K > 5) {
    Raise(errors::TBadFactor{static_cast<double>(K)});
  }
}

uint64_t ReversedFrames(uint64_t F, size_t, unsigned) {
  return F;
}

uint64_t SpedUpFrames(uint64_t F, size_t, unsigned K) {
  return F / K;
}

uint64_t SlowedDownFrames(uint64_t F, size_t FrameSize, unsigned K) {
  if (FrameSize != 0 && F > std::numeric_limits<uint64_t>::max() / FrameSize / K) {
    Raise(errors::TTooManyFrames{F, FrameSize, K});
  }
  return F * K;
}
