#include "wave/ReaderSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sound/Errors.h"

namespace {

class TReaderSource final : public IFrameSource {
 public:
  explicit TReaderSource(ISoundReader& Reader)
      : Reader(Reader),
        Layout(Reader.Format()),
        Size(Layout.FrameBytes()),
        Known(Reader.LengthKnown()),
        Frames(Known ? Reader.FrameCount() : 0),
        RingFrames((RingBytes + Size - 1) / Size) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }
  bool LengthKnown() const override { return Known; }
  bool RandomAccess() const override { return Reader.RandomAccess(); }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    if (Reader.RandomAccess()) {
      Reader.ReadFrames(First, Count, Out);
    } else {
      ReadThroughRing(First, Count, Out);
    }
  }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (Known) return IFrameSource::ReadUpTo(First, Count, Out);
    const uint64_t Got = ReadThroughRing(First, Count, Out);
    Frames = Filled;
    return Got;
  }

  std::vector<uint8_t> Tail() override { return Reader.Tail(); }

 private:
  // A pipe: the stages of a chain read a little behind where they read before (a slow-down
  // reads a segment's last frame again as the next one's first, and stages above it widen
  // that) and skip a little ahead (a speed-up's dropped frames). Every frame up to the
  // furthest one asked for passes through a ring of the most recent ones, skipped ones too, so
  // that what lies a little behind is always still there. Says how many of the frames there
  // were: fewer than Count only where a sound of unknown length ends.
  uint64_t ReadThroughRing(uint64_t First, uint64_t Count, uint8_t* Out) {
    if (Count == 0) return 0;
    if (Ring.empty()) Ring.resize(RingFrames * Size);
    if (First + RingFrames < Filled) Raise(errors::TStreamRead{Reader.Name(), ESPIPE});
    const uint64_t End = First + Count;
    // What the ring holds of the range.
    CopyFromRing(First, std::min(End, Filled), Out);
    // Skipped frames go into the ring only; the rest straight into Out and then the ring.
    while (!Ended && Filled < First) {
      const uint64_t At = Filled % RingFrames;
      const uint64_t n = std::min(First - Filled, RingFrames - At);
      Fetch(Filled, n, Ring.data() + At * Size);
    }
    if (!Ended && Filled < End) {
      const uint64_t From = Filled;
      Fetch(From, End - From, Out + (From - First) * Size);
      for (uint64_t f = Filled - std::min(Filled - From, RingFrames); f < Filled;) {
        const uint64_t At = f % RingFrames, n = std::min(Filled - f, RingFrames - At);
        std::memcpy(Ring.data() + At * Size, Out + (f - First) * Size, n * Size);
        f += n;
      }
    }
    const uint64_t Have = std::min(End, Filled);
    return Have > First ? Have - First : 0;
  }

  // Frames [Filled, Filled + Count) from the reader into Out, as many as there are.
  void Fetch(uint64_t From, uint64_t Count, uint8_t* Out) {
    uint64_t Got = Count;
    if (Known) {
      Reader.ReadFrames(From, Count, Out);
    } else {
      Got = Reader.ReadFramesUpTo(From, Count, Out);
    }
    Filled += Got;
    Ended = Got < Count;
  }

  // Copies frames [Begin, End), all of them in the ring, to Out.
  void CopyFromRing(uint64_t Begin, uint64_t End, uint8_t* Out) const {
    for (uint64_t f = Begin; f < End;) {
      const uint64_t At = f % RingFrames, n = std::min(End - f, RingFrames - At);
      std::memcpy(Out + (f - Begin) * Size, Ring.data() + At * Size, n * Size);
      f += n;
    }
  }

  ISoundReader& Reader;
  TSoundFormat Layout;
  size_t Size;
  bool Known;
  uint64_t Frames;
  // The frames before Filled, the last RingFrames of them at their index modulo RingFrames.
  static constexpr uint64_t RingBytes = uint64_t{4} << 20;
  uint64_t RingFrames;
  std::vector<uint8_t, TNoFillAllocator<uint8_t>> Ring;
  uint64_t Filled = 0;
  bool Ended = false;
};

// A spooled pipe: a file of our own, read at any position.
class TSpoolSource final : public IFrameSource {
 public:
  TSpoolSource(TSpool& Spool, TSoundFormat Format, uint64_t Size)
      : Spool(Spool), Layout(Format), DataSize(Size), Frames(WholeFrames(Format, Size)) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override { return Frames; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    Spool.SetPosition(First * Layout.FrameBytes());
    Spool.ReadBuffer(Out, Count * Layout.FrameBytes());
  }

  std::vector<uint8_t> Tail() override {
    const uint64_t Whole = Frames * Layout.FrameBytes();
    std::vector<uint8_t> Bytes(DataSize - Whole);
    Spool.SetPosition(Whole);
    Spool.ReadBuffer(Bytes.data(), Bytes.size());
    return Bytes;
  }

 private:
  TSpool& Spool;
  TSoundFormat Layout;
  uint64_t DataSize;
  uint64_t Frames;
};

// A spool that the source over it owns.
class TOwnSpoolSource final : public IFrameSource {
 public:
  TOwnSpoolSource(std::unique_ptr<TSpool> Own, TSoundFormat Format, uint64_t Size, uint64_t Clips)
      : Spool(std::move(Own)), Source(*Spool, Format, Size), Clips(Clips) {}

  TSoundFormat Format() const override { return Source.Format(); }
  uint64_t FrameCount() const override { return Source.FrameCount(); }
  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    Source.Read(First, Count, Out);
  }
  std::vector<uint8_t> Tail() override { return Source.Tail(); }
  uint64_t Clipped() const override { return Clips; }

 private:
  std::unique_ptr<TSpool> Spool;
  TSpoolSource Source;
  uint64_t Clips;  // what made the spooled frames clipped
};

}  // namespace

std::unique_ptr<IFrameSource> Spooled(std::unique_ptr<IFrameSource> Input,
                                      IProgressSink& Progress) {
  const size_t Step = Input->FrameSize();
  const uint64_t Block = std::max<uint64_t>(1, (uint64_t{1} << 20) / std::max<size_t>(Step, 1));
  std::vector<uint8_t, TNoFillAllocator<uint8_t>> Buffer(Block * Step);
  auto Spool = std::make_unique<TSpool>();
  uint64_t Frames = 0;
  if (Input->LengthKnown()) {
    const uint64_t Total = Input->FrameCount();
    TProgressCounter Counter(Progress, Total);
    Counter.Loop(0, Total, 0, Block, [&](uint64_t Begin, uint64_t End) {
      Input->Read(Begin, End - Begin, Buffer.data());
      Spool->WriteBuffer(Buffer.data(), (End - Begin) * Step);
    });
    Frames = Total;
  } else {
    for (uint64_t n = Block; n == Block; Frames += n) {
      n = Input->ReadUpTo(Frames, Block, Buffer.data());
      Spool->WriteBuffer(Buffer.data(), n * Step);
      Progress.ProcessMessages();
    }
  }
  const std::vector<uint8_t> Tail = Input->Tail();
  Spool->WriteBuffer(Tail.data(), Tail.size());
  const TSoundFormat Format = Input->Format();
  const uint64_t Clips = Input->Clipped();
  Input.reset();  // what made the frames is done with
  return std::make_unique<TOwnSpoolSource>(std::move(Spool), Format, Frames * Step + Tail.size(),
                                           Clips);
}

std::unique_ptr<IFrameSource> ReaderSource(ISoundReader& Reader) {
  return std::make_unique<TReaderSource>(Reader);
}

std::unique_ptr<IFrameSource> SpoolSource(TSpool& Spool, TSoundFormat Format, uint64_t Size) {
  return std::make_unique<TSpoolSource>(Spool, Format, Size);
}
