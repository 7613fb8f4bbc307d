#include "engine/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/name_listing.h"

namespace kestrova::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copied entry by entry in order, so the indices that the FindReserved rows expect are also
// positions in kReservedExtensions.
const std::vector<std::string> kReserved(kReservedExtensions.begin(), kReservedExtensions.end());

using Listing = kestrova::testing::NameListing;

// What the label reads when the text is empty and no name has an empty part: nothing stands after
// the dot, and the count is 0.
const std::string kEmptyLabel = "该工作目录中含（*.）文件：0 个";
// No name here ends in its first dot, so the empty text chooses nothing from it and gives
// kEmptyLabel. The part of e.b.txt is b.txt, which keeps that name out of the choice for txt.
const std::vector<std::string> kMixedFolder = {"a.txt",   "b.TXT", "c.ex",  "d.exe",
                                               "e.b.txt", "abc",   "中.中a"};

// The folder and the typed text go in; the other fields are expectations. The name becomes part of
// the test's name, so it must be unique in the table and hold only letters, digits and
// underscores.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> folder;
  std::string typed;
  std::string text_after;
  std::vector<std::string> chosen;
  std::string label;
  bool may_start;
};

class ChooseByExtensionTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseByExtensionTest, RefusesSelectsAndLabels) {
  const ChoiceCase& c = GetParam();
  const Listing listing(c.folder);
  // Left over from an earlier keystroke: only its room may be used.
  Selection reused = {5, 0, 99};
  // If the old indices survived, 99 would make Names throw, while 5 and 0 are valid in the seven
  // names of kMixedFolder and would show up as abc and a.txt.
  reused.reserve(64);
  const ExtensionChoice choice = ChooseByExtension(c.typed, listing.view(), kReserved, reused);
  EXPECT_EQ(choice.text, c.text_after);
  // The box is to be emptied exactly when the text changed. An empty typed text stays empty, so it
  // expects false.
  EXPECT_EQ(choice.empties_box, c.text_after != c.typed);
  EXPECT_EQ(listing.Names(choice.chosen), c.chosen);
  EXPECT_EQ(choice.label, c.label);
  EXPECT_EQ(choice.may_start, c.may_start);
  // The bar goes back to its start with the button enabled and is left alone otherwise.
  EXPECT_EQ(choice.progress_position, c.may_start ? std::optional<std::int32_t>(0) : std::nullopt);
}

// EXE over a. and b.exe shows the whole path: the text is refused and becomes empty, the empty
// text matches the empty part of a., the label counts 1, and may_start still stays false. In the
// row for the empty text, c.. is left out because its part is a single dot, and d because its part
// is the whole name. Case folds byte by byte for ASCII letters only: 41 becomes 61, even as the
// second byte of a GBK character, but B0 A1 and B0 C1 stay apart although they too differ by 32.
INSTANTIATE_TEST_SUITE_P(
    Typed, ChooseByExtensionTest,
    ::testing::ValuesIn(std::vector<ChoiceCase>{
        {"TypingSelectsMatchingNames",
         kMixedFolder,
         "txt",
         "txt",
         {"a.txt", "b.TXT"},
         "该工作目录中含（*.txt）文件：2 个",
         true},
        // Typing e, x, e: the third letter makes a reserved text.
        {"FirstLetterOfExe", kMixedFolder, "e", "e", {}, "该工作目录中含（*.e）文件：0 个", false},
        {"ExStays", kMixedFolder, "ex", "ex", {"c.ex"}, "该工作目录中含（*.ex）文件：1 个", true},
        {"ThirdLetterOfExeEmpties", kMixedFolder, "exe", "", {}, kEmptyLabel, false},
        // Neither the long text's choice nor an earlier one's is left behind.
        {"TooLongAfterAMatchEmpties", kMixedFolder, "txt12", "", {}, kEmptyLabel, false},
        {"NoMatchDisables",
         kMixedFolder,
         "zzz",
         "zzz",
         {},
         "该工作目录中含（*.zzz）文件：0 个",
         false},
        {"EmptyCountsNamesEndingInTheirFirstDotButNeverStarts",
         {"a.", "b.txt", "c..", "d"},
         "",
         "",
         {"a."},
         "该工作目录中含（*.）文件：1 个",
         false},
        // A refused text is chosen for as the empty text, over the same names.
        {"RefusedTextChoosesAsTheEmptyText",
         {"a.", "b.exe"},
         "EXE",
         "",
         {"a."},
         "该工作目录中含（*.）文件：1 个",
         false},
        {"TooLongTextChoosesAsTheEmptyText",
         {"a.", "b.abcde"},
         "abcde",
         "",
         {"a."},
         "该工作目录中含（*.）文件：1 个",
         false},
        {"ReservedUpper", {"a.exe"}, "EXE", "", {}, kEmptyLabel, false},
        {"ReservedMixedCase", {"a.exe"}, "Exe", "", {}, kEmptyLabel, false},
        {"ReservedLower", {"a.com"}, "com", "", {}, kEmptyLabel, false},
        {"ReservedLastEntry", {"a.dep"}, "dEp", "", {}, kEmptyLabel, false},
        {"ReservedLooksAlike",
         {"a.exe1"},
         "exe1",
         "exe1",
         {"a.exe1"},
         "该工作目录中含（*.exe1）文件：1 个",
         true},
        {"FourBytesStay",
         {"a.abcd"},
         "abcd",
         "abcd",
         {"a.abcd"},
         "该工作目录中含（*.abcd）文件：1 个",
         true},
        {"FiveBytesEmpty", {"a.abcde"}, "abcde", "", {}, kEmptyLabel, false},
        // A Chinese character is three bytes in UTF-8, so one more ASCII byte still fits.
        {"ChinesePlusOneByte",
         {"x.中a", "y.中A"},
         "中a",
         "中a",
         {"x.中a", "y.中A"},
         "该工作目录中含（*.中a）文件：2 个",
         true},
        {"TwoChineseTooLong", {"x.中中"}, "中中", "", {}, kEmptyLabel, false},
        {"SecondDotBelongsToExtension",
         {"a.b.txt", "c.txt"},
         "txt",
         "txt",
         {"c.txt"},
         "该工作目录中含（*.txt）文件：1 个",
         true},
        {"NameWithoutDot",
         {"abc", "x.abc"},
         "ABC",
         "ABC",
         {"abc", "x.abc"},
         "该工作目录中含（*.abc）文件：2 个",
         true},
        {"BothCasesLabelLower",
         {"A.TXT", "b.txt"},
         "TXT",
         "TXT",
         {"A.TXT", "b.txt"},
         "该工作目录中含（*.txt）文件：2 个",
         true},
        {"NoMatch", {"a.txt"}, "doc", "doc", {}, "该工作目录中含（*.doc）文件：0 个", false},
        {"OrderKept",
         {"c.txt", "a.txt", "b.txt"},
         "txt",
         "txt",
         {"c.txt", "a.txt", "b.txt"},
         "该工作目录中含（*.txt）文件：3 个",
         true},
        {"EmptyFolder", {}, "txt", "txt", {}, "该工作目录中含（*.txt）文件：0 个", false},
        // GBK bytes 81 41 and 81 61 differ only by 32 in the second byte.
        {"GbkTrailByteFolds",
         {"x.\x81\x61"},
         "\x81\x41",
         "\x81\x41",
         {"x.\x81\x61"},
         "该工作目录中含（*.\x81\x61）文件：1 个",
         true},
        {"Gb2312Exact",
         {"x.\xB0\xA1", "y.\xB0\xC1"},
         "\xB0\xA1",
         "\xB0\xA1",
         {"x.\xB0\xA1"},
         "该工作目录中含（*.\xB0\xA1）文件：1 个",
         true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// With no reserved entries only the length can refuse a text, and exe with its three bytes passes,
// so a.exe is chosen.
TEST(ChooseByExtensionEdgeTest, EmptyReservedTableRefusesNothing) {
  const Listing listing({"a.exe"});
  const ExtensionChoice choice = ChooseByExtension("exe", listing.view(), {});
  EXPECT_FALSE(choice.empties_box);
  EXPECT_EQ(choice.text, "exe");
  EXPECT_THAT(listing.Names(choice.chosen), ElementsAre("a.exe"));
  EXPECT_TRUE(choice.may_start);
}

TEST(ChooseByExtensionEdgeTest, TheReservedCheckSeesWhatTheLengthLimitLeft) {
  // A table that holds the empty text refuses it, yet the box holds nothing
  // to empty: no change of the box is asked for.
  const std::vector<std::string> table = {"", "TXT"};
  const Listing listing({"a.", "b.txt"});
  // Both texts are empty when they reach the reserved check, since abcde with five bytes is over
  // the limit of four. Only abcde changes the box, yet both choose a. by its empty part.
  for (const std::string typed : {"", "abcde"}) {
    SCOPED_TRACE(typed);
    const ExtensionChoice choice = ChooseByExtension(typed, listing.view(), table);
    EXPECT_EQ(choice.text, "");
    EXPECT_EQ(choice.empties_box, !typed.empty());
    EXPECT_THAT(listing.Names(choice.chosen), ElementsAre("a."));
  }
}

TEST(ChooseByExtensionEdgeTest, ReusedRoomLeavesNoStaleIndices) {
  // The last keystroke's selection is handed back in, as the window does.
  const Listing listing(kMixedFolder);
  ExtensionChoice choice = ChooseByExtension("txt", listing.view(), kReserved);
  // An ASSERT, because without two indices in hand the calls below could leave nothing stale
  // behind and would prove nothing.
  ASSERT_THAT(listing.Names(choice.chosen), ElementsAre("a.txt", "b.TXT"));
  // The selection going in holds 0 and 1 for the two txt names; only index 2, for c.ex, may come
  // out.
  choice = ChooseByExtension("ex", listing.view(), kReserved, std::move(choice.chosen));
  EXPECT_THAT(listing.Names(choice.chosen), ElementsAre("c.ex"));
  choice = ChooseByExtension("exe", listing.view(), kReserved, std::move(choice.chosen));
  EXPECT_THAT(choice.chosen, IsEmpty());
}

// The keystroke compares four-byte keys; parts and texts that keys cannot
// tell apart (longer than the box holds, or holding a NUL) are compared in full.
struct KeyCase {
  const char* name;
  std::vector<std::string> folder;
  std::string text;
  std::vector<std::string> chosen;
};

class SelectByExtensionKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SelectByExtensionKeyTest, ChoosesAsAFullComparisonDoes) {
  const KeyCase& c = GetParam();
  const Listing listing(c.folder);
  Selection chosen = {3, 1};
  SelectByExtension(listing.view(), c.text, chosen);
  EXPECT_EQ(listing.Names(chosen), c.chosen);
}

// Strings with a NUL are built with an explicit length, since a plain literal would end at the
// NUL. The text b, NUL, c must match neither bc nor b. C3 A9 and C3 89 differ by 32 in their
// second byte, but they are not ASCII letters and stay different.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelectByExtensionKeyTest,
    ::testing::ValuesIn(std::vector<KeyCase>{
        {"ShorterAndLongerPartsDiffer", {"a.j", "b.jp", "c.jpg", "d.jpgs"}, "jp", {"b.jp"}},
        {"FourBytesMixedCase", {"a.AbCd", "b.abcd", "c.abc"}, "aBcD", {"a.AbCd", "b.abcd"}},
        {"LongPartFoundByItsLongText",
         {"a.abcde", "b.abcd", "c.ABCDE"},
         "abcde",
         {"a.abcde", "c.ABCDE"}},
        {"LongPartsMatchNoShortText", {"a.abcde", "b.\x01"}, "\x01", {"b.\x01"}},
        {"TextWithNulMatchesOnlyThatPart",
         {std::string("a.b\0c", 5), "d.bc", "e.b"},
         std::string("b\0c", 3),
         {std::string("a.b\0c", 5)}},
        {"PartWithNulMatchesNoPlainText", {std::string("a.b\0", 4), "c.b"}, "b", {"c.b"}},
        {"EmptyTextChoosesEmptyParts", {"a.", "b", "c.d"}, "", {"a."}},
        {"HighBytesCompareExactly", {"x.\xC3\xA9", "y.\xC3\x89"}, "\xC3\xA9", {"x.\xC3\xA9"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct ReservedCase {
  const char* name;
  std::string text;
  // An empty optional means that no entry equals the text.
  std::optional<std::size_t> index;
};

class FindReservedTest : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(FindReservedTest, FindsTheFirstEqualEntry) {
  EXPECT_EQ(FindReserved(GetParam().text, kReserved), GetParam().index);
}

// The rows with an index pin the order of the table as well as its contents. The others show that
// the whole text has to match: ex, exes and exe with a space after it all miss.
INSTANTIATE_TEST_SUITE_P(Entries, FindReservedTest,
                         ::testing::ValuesIn(std::vector<ReservedCase>{
                             {"Exe", "exe", 0},
                             {"Com", "COM", 1},
                             {"Sys", "Sys", 2},
                             {"Dll", "dll", 3},
                             {"Ocx", "ocx", 4},
                             {"Ini", "ini", 5},
                             {"Drv", "drv", 6},
                             {"Srg", "srg", 7},
                             {"Vxd", "vxd", 8},
                             {"Dep", "dep", 9},
                             {"Empty", "", std::nullopt},
                             {"Prefix", "ex", std::nullopt},
                             {"Longer", "exes", std::nullopt},
                             {"SpaceAfter", "exe ", std::nullopt},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FindReservedTest, TableOrderDecides) {
  const std::vector<std::string> table = {"AB", "TXT", "TXT"};
  // TXT stands at 1 and again at 2, and the first one wins. The upper-case table against a
  // lower-case text shows that case is ignored here too.
  EXPECT_EQ(FindReserved("txt", table), 1U);
}

struct PartCase {
  const char* name;
  std::string file;
  std::string part;
};

class ExtensionPartTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(ExtensionPartTest, TakesTheTextAfterTheFirstDot) {
  EXPECT_EQ(ExtensionPart(GetParam().file), GetParam().part);
}

// Without a dot the whole name is the part, which is why the text ABC chooses the name abc further
// up. A trailing dot gives an empty part, which the empty text matches.
INSTANTIATE_TEST_SUITE_P(Names, ExtensionPartTest,
                         ::testing::ValuesIn(std::vector<PartCase>{
                             {"Plain", "a.txt", "txt"},
                             {"TwoDots", "a.b.txt", "b.txt"},
                             {"NoDot", "abc", "abc"},
                             {"TrailingDot", "a.", ""},
                             {"LeadingDot", ".txt", "txt"},
                             {"Empty", "", ""},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LabelTextTest, TotalShowsStarDotStar) {
  EXPECT_EQ(TotalLabelText(12), "该工作目录中含（*.*）文件：12 个");
  // The extension is shown in lower case whatever case was typed, and the number has no thousands
  // separator.
  EXPECT_EQ(CountLabelText("TxT", 100000), "该工作目录中含（*.txt）文件：100000 个");
}

}  // namespace
}  // namespace kestrova::engine
