/*
 * Checks how a file's new base name is put together from an identifier and a number, which names
 * count as Windows device names, and when the numbers of a run repeat. Most tests are tables: a
 * case struct feeds a parameterized test, and its name field labels the row. Two of the functions
 * are checked against slower twins, so that a fast path cannot drift away from the plain one:
 * NewFileNames against ComposeNewName, and NumbersRepeat against a set filled with every composed
 * name. Numbers are 32-bit and wrap from the largest to the smallest value, and many rows sit on
 * that edge.
 */
#include "engine/naming.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "support/row_name.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

struct ComposeCase {
  const char* name;
  std::string identifier;
  bool in_front;
  std::int32_t width;
  std::int32_t start;
  std::size_t index;
  std::string new_base;
};

class ComposeNewNameTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeNewNameTest, GivesTheNewBaseName) {
  const ComposeCase& c = GetParam();
  EXPECT_EQ(ComposeNewName(c.identifier, c.index, c.start, c.width, c.in_front), c.new_base);
  // The run's own composer gives the same name, whatever it composed before.
  NewFileNames names(c.identifier, "jpg", c.start, c.width, c.in_front);
  // One NewFileNames serves all four rounds, so text left by an earlier name would show up here.
  // The rounds first compose the same index, then the next one, then index 0, which is a step
  // back, and then one a thousand further on, where the number often has more digits.
  for (const std::size_t before : {c.index, c.index + 1, std::size_t{0}, c.index + 1000}) {
    names.Of(before);
    EXPECT_EQ(names.Of(c.index), c.new_base + ".jpg") << "after index " << before;
  }
  // A run compares names by their length before it composes them.
  EXPECT_EQ(names.Length(), c.new_base.size() + 4);
}

// Each number written over the last one's, through the changes of length and
// sign that leave the most behind.
TEST(NewFileNamesTest, AgreesWithComposingEachNameWhole) {
  // The starts cross the places where the text of a number changes its length. -1005 loses a digit
  // at -999 and its sign at 0, and 95 gains a digit at 100. From kInt32Max - 40 the sum wraps
  // after index 40: index 42 gives -2147483647.
  for (const std::int32_t start : {-1005, -12, 0, 95, kInt32Max - 40}) {
    // Widths 1 and 3 cut the longer numbers, while 11 just holds "-2147483648", the longest text
    // an int32 can have.
    for (const std::int32_t width : {1, 3, 5, 11}) {
      for (const bool in_front : {true, false}) {
        NewFileNames names("IMG_", "", start, width, in_front);
        // A step of 7 changes the last digit each time and still passes through zero: from -1005,
        // index 1001 gives -4 and index 1008 gives 3.
        for (std::size_t index = 0; index < 2000; index += 7) {
          ASSERT_EQ(names.Of(index), ComposeNewName("IMG_", index, start, width, in_front) + ".")
              << "start " << start << ", width " << width << ", index " << index;
        }
      }
    }
  }
}

// The number is the sum of start and index, zero-filled on the left and then cut to its last width
// characters. The sign is treated like a digit: -5 at width 3 becomes "0-5", and -12 at width 2
// becomes "12". kInt32Max with index 1 wraps to -2147483648, of which width 3 keeps "648". A width
// of zero or less leaves the identifier alone.
INSTANTIATE_TEST_SUITE_P(Names, ComposeNewNameTest,
                         ::testing::ValuesIn(std::vector<ComposeCase>{
                             {"InFrontFirst", "A-", true, 3, 0, 0, "A-000"},
                             {"InFrontSecond", "A-", true, 3, 0, 1, "A-001"},
                             {"InFrontThird", "A-", true, 3, 0, 2, "A-002"},
                             {"Behind", "A-", false, 3, 0, 0, "000A-"},
                             {"DefaultIdentifier", "aaa-", true, 3, 0, 12, "aaa-012"},
                             {"EmptyIdentifier", "", true, 3, 7, 0, "007"},
                             {"OnlyLastDigitsStay", "x", true, 3, 1234, 0, "x234"},
                             {"CutRepeatsIndexZero", "x", true, 2, 0, 100, "x00"},
                             {"ZeroWidthDropsNumber", "x", true, 0, 5, 0, "x"},
                             {"NegativeWidthDropsNumber", "x", true, -2, 5, 0, "x"},
                             {"NegativePadded", "x", true, 3, -5, 0, "x0-5"},
                             {"NegativeCutLosesSign", "x", true, 2, -12, 0, "x12"},
                             {"SumWrapsToMinimum", "x", true, 3, kInt32Max, 1, "x648"},
                             {"MaximumItself", "", true, 10, kInt32Max, 0, "2147483647"},
                             {"WrappedInFull", "", true, 11, kInt32Max, 1, "-2147483648"},
                             {"IdentifierUntrimmed", " a b ", false, 1, 4, 0, "4 a b "},
                             {"WideWidth", "", true, 12, 5, 0, "000000000005"},
                         }),
                         RowName());

struct PadCase {
  const char* name;
  std::string number;
  std::string fill;
  std::int32_t width;
  std::string padded;
};

class PadNumberTest : public ::testing::TestWithParam<PadCase> {};

// The padded text is the tail of the repeated fill followed by the number. For "7" with fill "ab"
// and width 4 that is "abababab7", whose last four bytes are "bab7". With an empty fill the text
// is shorter than the width, so "7" comes back whole.
TEST_P(PadNumberTest, KeepsTheLastWidthBytes) {
  const PadCase& c = GetParam();
  EXPECT_EQ(PadNumber(c.number, c.fill, c.width), c.padded);
  // Appended, the padded text goes after what the buffer holds and leaves that be.
  std::string out = "kept";
  AppendPadded(out, c.number, c.fill, c.width);
  EXPECT_EQ(out, "kept" + c.padded);
}

INSTANTIATE_TEST_SUITE_P(
    Padding, PadNumberTest,
    ::testing::ValuesIn(std::vector<PadCase>{
        {"Padded", "7", "0", 3, "007"},
        {"ExactWidth", "123", "0", 3, "123"},
        {"Cut", "12345", "0", 3, "345"},
        {"ZeroWidth", "7", "0", 0, ""},
        {"NegativeWidth", "7", "0", -1, ""},
        {"MinimumWidth", "7", "0", std::numeric_limits<std::int32_t>::min(), ""},
        {"EmptyNumber", "", "0", 2, "00"},
        // The fill is repeated width times, so a longer fill still ends the same way.
        {"LongFillTail", "7", "ab", 4, "bab7"},
        {"LongFillOddCut", "7", "abc", 3, "bc7"},
        {"EmptyFillGivesWholeText", "7", "", 3, "7"},
    }),
    RowName());

TEST(PadNumberTest, LargeWidthGivesExactlyThatManyBytes) {
  const std::string padded = PadNumber("42", "0", 100000);
  ASSERT_EQ(padded.size(), 100000U);
  // The first byte that is not a zero must be the "4" at 99998, so the 99998 bytes before it are
  // all fill.
  EXPECT_EQ(padded.find_first_not_of('0'), padded.size() - 2);
  EXPECT_TRUE(padded.ends_with("42"));
}

struct DeviceNameCase {
  const char* name;
  std::string file_name;
  bool device;
};

class DeviceNameTest : public ::testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceNameTest, TellsTheNamesWindowsKeepsForDevices) {
  EXPECT_EQ(IsDeviceName(GetParam().file_name), GetParam().device);
}

// Only the part before the first dot counts, without the spaces at its end: "aux.tar.gz" is judged
// as "aux" and "lpt2  .txt" as "lpt2". ".CON" has nothing before its dot and is an ordinary name.
// COM and LPT need exactly one digit from 1 to 9 after them, and superscript one and three count
// as such digits, while superscript four does not.
INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTest,
                         ::testing::ValuesIn(std::vector<DeviceNameCase>{
                             {"Con", "CON", true},
                             {"Prn", "PRN", true},
                             {"Aux", "AUX", true},
                             {"Nul", "NUL", true},
                             {"Com1", "COM1", true},
                             {"Com9", "COM9", true},
                             {"Lpt1", "LPT1", true},
                             {"Lpt9", "LPT9", true},
                             {"LowerCase", "con", true},
                             {"MixedCase", "cOm3", true},
                             {"WithExtension", "nul.txt", true},
                             {"WithTwoExtensions", "aux.tar.gz", true},
                             {"SpacesBeforeTheDot", "lpt2  .txt", true},
                             {"EndingInADot", "PRN.", true},
                             {"Com0", "COM0", false},
                             {"Lpt0", "LPT0", false},
                             {"Com10", "COM10", false},
                             {"LongerName", "CONSOLE.txt", false},
                             {"Prefix", "xCON.txt", false},
                             {"DotFirst", ".CON", false},
                             {"SpaceBefore", " CON", false},
                             {"Empty", "", false},
                             // Folding is ASCII only: a fullwidth letter is another character.
                             {"FullwidthLetter", "\xEF\xBC\xA3ON", false},
                             {"SuperscriptOne", "COM\xC2\xB9", true},
                             {"SuperscriptThree", "lpt\xC2\xB3.txt", true},
                             {"SuperscriptFour", "COM\xE2\x81\xB4", false},
                         }),
                         RowName());

// ------------------------------------------------------- repeated numbers

// Whether two of `count` files would get one name, found the slow way: by
// composing every name.
bool ComposedNamesRepeat(std::size_t count, std::int32_t start, std::int32_t width) {
  // The identifier is the same for each name, so two names are equal only when their cut numbers
  // are. The insert reports false for a name already in the set, and the search ends there.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen.insert(ComposeNewName("x", i, start, width, true)).second) return true;
  }
  return false;
}

struct RepeatCase {
  const char* name;
  std::size_t count;
  std::int32_t start;
  std::int32_t width;
  bool repeats;
};

class NumbersRepeatTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(NumbersRepeatTest, AgreesWithComposingEveryName) {
  const RepeatCase& c = GetParam();
  EXPECT_EQ(NumbersRepeat(c.count, c.start, c.width), c.repeats);
  EXPECT_EQ(ComposedNamesRepeat(c.count, c.start, c.width), c.repeats);
}

// Eight files from 5 at width 1 give 5 to 9 and then 0 to 2, all different. From -1000 at width 3
// the first number is cut to "000", which comes again only at 0, the 1001st file. Past the largest
// int32, width 10 cuts the sign from -2147483647 and so repeats the first name, while width 11
// keeps the sign and the names stay apart.
INSTANTIATE_TEST_SUITE_P(Names, NumbersRepeatTest,
                         ::testing::ValuesIn(std::vector<RepeatCase>{
                             {"OneFile", 1, 0, 0, false},
                             {"WidthZeroGivesOneNameToAll", 2, 0, 0, true},
                             {"NegativeWidthToo", 2, 5, -1, true},
                             {"ThousandFitWidthThree", 1000, 0, 3, false},
                             {"TheThousandAndFirstWraps", 1001, 0, 3, true},
                             {"TwelveAtWidthOne", 12, 0, 1, true},
                             {"CutButNotRepeated", 8, 5, 1, false},
                             {"NegativesKeepTheirSign", 199, -99, 3, false},
                             {"NegativeCutMeetsPositive", 2, -1000, 3, false},
                             {"NegativeCutDigitsMeetAPositive", 1001, -1000, 3, true},
                             {"PastTheLargestIntoTheSmallest", 3, kInt32Max, 10, true},
                             {"PastTheLargestAtFullWidth", 3, kInt32Max, 11, false},
                             {"WideEnoughForAnything", 100000, -50000, 11, false},
                         }),
                         RowName());

// Every start and count around the edges of widths 1 and 2, where the cut
// numbers, the kept signs and the wrap past the largest int32 meet.
TEST(NumbersRepeatTest, AgreesWithComposingOverSmallWidths) {
  for (std::int32_t width = 1; width <= 2; ++width) {
    // The loop counts in 64 bits because its last start near the top is kInt32Max - 6, and adding
    // 7 to that would overflow an int32. No start goes above kInt32Max, so the cast below keeps
    // each value.
    for (const std::int64_t base : {std::int64_t{0}, std::int64_t{kInt32Max} - 150}) {
      for (std::int64_t start = base - 150; start <= base + 150; start += 7) {
        // Counts run up to 229, enough to pass the hundred different endings of width 2 and, from
        // the upper starts, to run over the wrap.
        for (std::size_t count = 1; count <= 230; count += 3) {
          const auto start32 = static_cast<std::int32_t>(start);
          ASSERT_EQ(NumbersRepeat(count, start32, width),
                    ComposedNamesRepeat(count, start32, width))
              << "count " << count << ", start " << start << ", width " << width;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrova::engine
