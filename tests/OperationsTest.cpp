// What every row of the registry promises, checked for each row: a new operation is held to it
// without a test of its own here.
#include "transform/Operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/RecordingSink.h"

// A row is named by its word in the tests' output.
void PrintTo(const TOperationInfo* Row, std::ostream* Out) {
  *Out << Row->Word;
}

namespace {

using TBytes = std::vector<uint8_t>;

// Frames whole frames and then Tail bytes of an unfinished frame, all random. The shared generator
// makes every call give different bytes.
TSoundData Noise(TSoundFormat Format, uint64_t Frames, size_t Tail, std::mt19937& Random) {
  TSoundData Sound{Format, {}};
  Sound.Data = TSampleBytes(Frames * Format.FrameBytes() + Tail);
  for (auto& b : Sound.Data) b = static_cast<uint8_t>(Random());
  return Sound;
}

// The sound is taken by value, so the in-place form changes only this copy. Rows without InPlace
// go through Build, and rows are required to have exactly one of the two forms.
TSoundData Applied(const TOperationInfo& Row, TSoundData Sound, TFactor K) {
  TRecordingSink Quiet;
  if (Row.InPlace) {
    Row.InPlace(Sound, K, Quiet);
    return Sound;
  }
  return Row.Build(Sound, K, Quiet, 0);
}

// Every whole factor of a designed row; a decimal row's ends, a fraction between and each of
// its options.
std::vector<TFactor> Factors(const TOperationInfo& Row) {
  // Rows without a factor are run once, with the value 0.
  if (!Row.TakesFactor()) return {0};
  std::vector<TFactor> All;
  if (Row.Factor.Decimals == 0) {
    // Integer rows: every whole value from Min to Max, for example 2, 3, 4, 5 when the range is 2
    // to 5.
    for (auto K = static_cast<unsigned>(Row.Factor.Min); K <= Row.Factor.Max; ++K) All.push_back(K);
    return All;
  }
  // Decimal rows: both ends, and a point three quarters up plus 0.01. For 0.25 to 4 that is 12.25
  // / 4 + 0.01 = 3.0725.
  All = {Row.Factor.Min, Row.Factor.Max, (Row.Factor.Min + 3 * Row.Factor.Max) / 4 + 0.01};
  // Then one factor of 0.75 per option, with only that option's bit set: three options give the
  // masks 1, 2 and 4.
  for (unsigned Bit = 0; Bit < Row.Options.size(); ++Bit) All.push_back({0.75, 1u << Bit});
  return All;
}

// Parameterised over pointers into the registry; PrintTo names each one by its Word.
class Row : public testing::TestWithParam<const TOperationInfo*> {};

TEST_P(Row, IsCompleteAndFoundByItsWord) {
  const TOperationInfo& R = *GetParam();
  // Finding by word returns this very row, so two rows sharing a word would fail here.
  EXPECT_EQ(FindOperation(R.Word), &R);
  EXPECT_TRUE(R.Frames && R.Stage);
  EXPECT_NE(R.InPlace == nullptr, R.Build == nullptr) << "exactly one whole-sound form";
  EXPECT_TRUE(R.Status.Working && R.Status.Done && R.Button && R.ButtonText);
  // Only rows without an in-place form supply a Placing status.
  EXPECT_EQ(R.Status.Placing == nullptr, R.InPlace != nullptr);
  EXPECT_EQ(R.TakesFactor(), R.FactorField != nullptr);
  EXPECT_FALSE(R.EnglishLabel.empty() || R.RussianLabel.empty() || R.EnglishHelp.empty() ||
               R.RussianHelp.empty());
  // An inverse-undone row must name an existing row, and Inverted() must return that same row.
  if (R.Undo == TUndoRule::ByInverse) {
    ASSERT_NE(FindOperation(R.Inverse), nullptr) << R.Inverse;
    EXPECT_EQ(&R.Inverted(), FindOperation(R.Inverse));
  }
}

// The whole-sound form, the stage and the frame count agree, and the size checked first is the
// result's; the step's undo rule gives the sound before back exactly.
TEST_P(Row, FormsAgreeAndItsUndoRuleGivesTheSoundBack) {
  const TOperationInfo& R = *GetParam();
  // A fixed seed makes every failure repeatable.
  std::mt19937 Random(5);
  // Random bytes: floats among them NaNs, infinities and negative zeros.
  for (const TSoundFormat Format :
       {TSoundFormat{1, 8000, 8}, TSoundFormat{2, 44100, 16}, TSoundFormat{3, 48000, 24},
        TSoundFormat{2, 22050, 12}, TSoundFormat{2, 44100, 32, TSampleType::Float},
        TSoundFormat{3, 96000, 64, TSampleType::Float}}) {
    for (const uint64_t Frames : {0u, 1u, 2u, 7u, 100u}) {
      // No tail, or the longest possible one. For three 24-bit channels a frame is 9 bytes, so the
      // tail is 8.
      for (const size_t Partial : {size_t{0}, Format.FrameBytes() - 1}) {
        const TSoundData Sound = Noise(Format, Frames, Partial, Random);
        for (const TFactor K : Factors(R)) {
          SCOPED_TRACE(testing::Message()
                       << R.Word << " " << TFactorRule::Text(K) << " " << K.Options << ", "
                       << Format.Channels << "x" << Format.BitsPerSample << ", " << Frames
                       << " frames, tail " << Partial);
          const TSoundData Result = Applied(R, Sound, K);
          // The predicted size must match the built result exactly, including for zero frames.
          EXPECT_EQ(R.ResultBytes(Sound, K), Result.Data.size());
          EXPECT_EQ(Result.Format().FrameBytes(), Sound.Format().FrameBytes());
          EXPECT_EQ(Result.SampleType, Sound.SampleType);
          EXPECT_EQ(Result.SampleRate, Sound.SampleRate);
          const uint64_t Made = R.Frames(Frames, Format.FrameBytes(), K);
          // The streaming form reads the same input from memory, with the scratch size the program
          // uses.
          auto Stage = R.Stage(MemorySource(Sound.Format(), Sound.Data), K, StageScratchBytes);
          EXPECT_EQ(Stage->Format().SampleType, Sound.SampleType);
          ASSERT_EQ(Stage->FrameCount(), Made);
          TBytes Streamed(Made * Format.FrameBytes());
          // Streaming all Made frames and then appending Tail must rebuild the whole-sound result
          // byte for byte.
          Stage->Read(0, Made, Streamed.data());
          const TBytes Tail = Stage->Tail();
          Streamed.insert(Streamed.end(), Tail.begin(), Tail.end());
          EXPECT_EQ(Streamed, TBytes(Result.Data.begin(), Result.Data.end()));
          // Only KeepsTail rows carry the unfinished frame through, unchanged in length.
          EXPECT_EQ(Tail.size(), R.KeepsTail ? Partial : 0);

          TSoundData Back;
          switch (R.Undo) {
            case TUndoRule::SelfInverse:
              Back = Applied(R, Result, K);
              break;
            case TUndoRule::KeepsInput:
              // Nothing is compared, since the sound before the step is kept rather than rebuilt.
              continue;  // the step keeps the sound itself
            case TUndoRule::ByInverse:
              // The inverse row runs with the same factor on the result. The input's unfinished
              // frame is then appended, so the inverse must give back just the whole frames.
              Back = Applied(R.Inverted(), Result, K);
              Back.Data.insert(Back.Data.end(), Sound.Data.end() - static_cast<ptrdiff_t>(Partial),
                               Sound.Data.end());
              break;
          }
          EXPECT_EQ(Back.Data, Sound.Data);
        }
      }
    }
  }
}

TEST_P(Row, ItsFactorIsWrittenOnlyAsAPersonWritesIt) {
  const TOperationInfo& R = *GetParam();
  // Rows without a factor have nothing to parse.
  if (!R.TakesFactor()) return;
  const TFactorRule& Rule = R.Factor;
  if (Rule.Decimals == 0) {
    for (auto K = static_cast<unsigned>(Rule.Min); K <= Rule.Max; ++K) {
      // Each whole value in range parses to itself, and Text prints it back the same way.
      EXPECT_EQ(Rule.Parse(std::to_string(K)), std::optional<TFactor>(K));
      EXPECT_EQ(TFactorRule::Text(K), std::to_string(K));
    }
  }
  // Never a number: these, and everything out of range.
  for (const char* Text : {"", "02", "2 ", " 2", "x", "99999999999", "1,5", "1.", ".5", "1.234",
                           "1e0", "0x2", "nan", "inf", "st", "--1", "13"}) {
    // Rejected by every row: leading zeros, spaces, commas, exponents, hex, words, and "13", which
    // lies beyond every row's range.
    EXPECT_EQ(Rule.Parse(Text), std::nullopt) << '"' << Text << '"';
  }
  if (Rule.Decimals == 0) {
    // For integer rows: the ends 0, 1 and 6 lie outside every such range, and signs and "2.0" are
    // not how a whole number is written.
    for (const char* Text : {"0", "1", "6", "+2", "-2", "2.0"}) {
      EXPECT_EQ(Rule.Parse(Text), std::nullopt) << '"' << Text << '"';
    }
  }
  TRecordingSink Quiet;
  const TSoundData Sound{1, 8000, 16, TSampleBytes(8)};
  // ResultBytes refuses any factor outside the range, even by 0.001, instead of computing a size.
  for (const TFactor K : {Rule.Min - 1.0, Rule.Max + 1.0, Rule.Min - 0.001, Rule.Max + 0.001}) {
    EXPECT_THROW(R.ResultBytes(Sound, K), ESonoflexError);
  }
  if (Rule.Decimals == 0) {
    // An integer row also refuses a value halfway between whole steps.
    EXPECT_THROW(R.ResultBytes(Sound, Rule.Min + 0.5), ESonoflexError);
  }
}

// The decimal factors as the batch program takes them, in the C locale whatever the process's.
TEST(Factors, DecimalsSignsAndSemitonesAreTakenAsWritten) {
  // Speed takes semitones: "-24st" is 2^(-2) = 0.25, its lower end, so "-25st" falls outside.
  // "+12st" doubles the speed.
  const TOperationInfo& Speed = *FindOperation("speed");
  const TOperationInfo& Pitch = *FindOperation("pitch");
  // Tempo takes plain decimals only, and pitch takes signed decimals from −12 to 12 but no "st".
  const TOperationInfo& Tempo = *FindOperation("tempo");
  const struct {
    const TOperationInfo& Row;
    const char* Text;
    std::optional<double> Value;
  } Cases[] = {
      {Speed, "0.75", 0.75},
      {Speed, "1.25", 1.25},
      {Speed, "4", 4},
      {Speed, "0.25", 0.25},
      {Speed, "0.24", std::nullopt},
      {Speed, "4.01", std::nullopt},
      {Speed, "-0.75", std::nullopt},
      {Speed, "-3st", std::exp2(-3 / 12.0)},
      {Speed, "+12st", 2},
      {Speed, "0.5st", std::exp2(0.5 / 12)},
      {Speed, "-24st", 0.25},
      {Speed, "-25st", std::nullopt},
      {Speed, "3", 3},
      {Tempo, "1.6", 1.6},
      {Tempo, "-3st", std::nullopt},
      {Tempo, "0.5", 0.5},
      {Pitch, "-2", -2},
      {Pitch, "+1.5", 1.5},
      {Pitch, "12", 12},
      {Pitch, "-12", -12},
      {Pitch, "12.01", std::nullopt},
      {Pitch, "0", 0},
      {Pitch, "-0.5", -0.5},
      {Pitch, "2st", std::nullopt},
  };
  for (const auto& c : Cases) {
    const std::optional<TFactor> K = c.Row.Factor.Parse(c.Text);
    ASSERT_EQ(K.has_value(), c.Value.has_value()) << c.Row.Word << " " << c.Text;
    if (K) {
      EXPECT_DOUBLE_EQ(K->Value, *c.Value) << c.Row.Word << " " << c.Text;
    }
  }
  // Text writes the shortest form: no trailing zeros, and a sign only when the value is negative.
  EXPECT_EQ(TFactorRule::Text(0.75), "0.75");
  EXPECT_EQ(TFactorRule::Text(-2), "-2");
  EXPECT_EQ(TFactorRule::Text(1.6), "1.6");
}

// One instance per registry row. Test names may not contain '-', so it becomes '_': "slow-down" is
// named "slow_down".
INSTANTIATE_TEST_SUITE_P(Operations, Row,
                         testing::ValuesIn(Operations().begin(), Operations().end()),
                         [](const auto& i) {
                           std::string Name(i.param->Word);
                           for (char& c : Name) {
                             if (c == '-') c = '_';
                           }
                           return Name;
                         });

}  // namespace
