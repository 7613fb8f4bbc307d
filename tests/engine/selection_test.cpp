#include "engine/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrova::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<std::string> kReserved(kReservedExtensions.begin(), kReservedExtensions.end());

// The extension box, count label, start button, bar and file list, behaving as
// the window's do: setting a different text runs the handling again at once,
// and the list reads its folder when it is first asked for its names.
class FakeWindow : public ExtensionWindow {
 public:
  explicit FakeWindow(std::vector<std::string> folder) : folder_(std::move(folder)) {}

  // The user or a program step changing the box.
  void Type(std::string_view text) { SetText(text); }

  std::string Text() override { return text_; }
  void SetText(std::string_view text) override {
    if (text == text_) return;
    text_ = text;
    ++handler_runs;
    HandleExtensionChange(*this, kReserved, selected);
  }
  NameList ListedNames() override {
    if (!listed_) {
      listed_ = folder_;
      for (const std::string& name : folder_) starts_.push_back(ExtensionStart(name));
    }
    return {*listed_, starts_};
  }

  // The chosen names, looked up by their indices.
  std::vector<std::string> SelectedNames() const {
    std::vector<std::string> chosen;
    for (const std::uint32_t index : selected) chosen.push_back(listed_.value().at(index));
    return chosen;
  }
  void SetCountLabel(std::string_view text) override { label = text; }
  void SetStartEnabled(bool enabled) override { start_enabled = enabled; }
  void SetProgressPosition(std::int32_t position) override { progress_position = position; }

  bool ListHasReadItsFolder() const { return listed_.has_value(); }

  Selection selected;
  std::string label;
  bool start_enabled = false;
  std::int32_t progress_position = 7;
  int handler_runs = 0;

 private:
  std::vector<std::string> folder_;
  std::optional<std::vector<std::string>> listed_;
  std::vector<std::uint32_t> starts_;
  std::string text_ = "Edit2";
};

const std::string kEmptyLabel = "该工作目录中含（*.）文件：0 个";

class ExtensionBoxTest : public ::testing::Test {
 protected:
  FakeWindow window{{"a.txt", "b.TXT", "c.ex", "d.exe", "e.b.txt", "abc", "中.中a"}};
};

TEST_F(ExtensionBoxTest, TypingSelectsMatchingNamesAndEnablesStart) {
  window.Type("txt");
  EXPECT_THAT(window.SelectedNames(), ElementsAre("a.txt", "b.TXT"));
  EXPECT_EQ(window.label, "该工作目录中含（*.txt）文件：2 个");
  EXPECT_TRUE(window.start_enabled);
  EXPECT_EQ(window.progress_position, 0);
  EXPECT_EQ(window.Text(), "txt");
}

TEST_F(ExtensionBoxTest, TypingEXEEmptiesTheBoxOnTheThirdLetter) {
  window.Type("e");
  window.Type("ex");
  EXPECT_THAT(window.SelectedNames(), ElementsAre("c.ex"));
  EXPECT_TRUE(window.start_enabled);
  window.Type("exe");
  EXPECT_EQ(window.Text(), "");
  EXPECT_THAT(window.SelectedNames(), IsEmpty());
  EXPECT_EQ(window.label, kEmptyLabel);
  EXPECT_FALSE(window.start_enabled);
}

TEST_F(ExtensionBoxTest, EmptyingReentersOnceAndTheOuterRunEndsWithTheEmptyOutcome) {
  window.Type("txt");
  const int runs_before = window.handler_runs;
  window.Type("txt12");
  // The typed change and the nested one for the empty text; the outer run's
  // own steps must not leave the selection of "txt12" or of "txt" behind.
  EXPECT_EQ(window.handler_runs, runs_before + 2);
  EXPECT_EQ(window.Text(), "");
  EXPECT_THAT(window.SelectedNames(), IsEmpty());
  EXPECT_EQ(window.label, kEmptyLabel);
  EXPECT_FALSE(window.start_enabled);
}

TEST_F(ExtensionBoxTest, DisablingStartLeavesTheBarAlone) {
  window.Type("txt");
  window.progress_position = 9;
  window.Type("zzz");
  EXPECT_FALSE(window.start_enabled);
  EXPECT_EQ(window.progress_position, 9);
  EXPECT_EQ(window.label, "该工作目录中含（*.zzz）文件：0 个");
}

TEST_F(ExtensionBoxTest, EmptyTextStillMakesTheListReadItsFolder) {
  // The window's creation empties the placeholder text; that first run is
  // what fills the file list.
  window.Type("");
  EXPECT_TRUE(window.ListHasReadItsFolder());
  EXPECT_EQ(window.label, kEmptyLabel);
}

TEST_F(ExtensionBoxTest, RefusedTextMakesTheListReadItsFolder) {
  window.Type("EXE");
  EXPECT_TRUE(window.ListHasReadItsFolder());
}

TEST(ExtensionBoxEdgeTest, EmptyTextCountsNamesEndingInTheirFirstDotButNeverStarts) {
  FakeWindow window{{"a.", "b.txt", "c..", "d"}};
  window.Type("x");
  window.Type("");
  EXPECT_THAT(window.SelectedNames(), ElementsAre("a."));
  EXPECT_EQ(window.label, "该工作目录中含（*.）文件：1 个");
  EXPECT_FALSE(window.start_enabled);
}

TEST(ExtensionBoxEdgeTest, EmptyReservedTableRefusesNothing) {
  struct Window : FakeWindow {
    using FakeWindow::FakeWindow;
    void SetText(std::string_view) override { ADD_FAILURE() << "box emptied"; }
    std::string Text() override { return "exe"; }
  } window{{"a.exe"}};
  HandleExtensionChange(window, {}, window.selected);
  EXPECT_THAT(window.SelectedNames(), ElementsAre("a.exe"));
}

struct TypedCase {
  const char* name;
  std::vector<std::string> folder;
  std::string typed;
  std::string text_after;
  std::vector<std::string> selected;
  std::string label;
};

class ExtensionBoxTableTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ExtensionBoxTableTest, SelectsAndLabels) {
  const TypedCase& c = GetParam();
  FakeWindow window(c.folder);
  window.Type(c.typed);
  EXPECT_EQ(window.Text(), c.text_after);
  EXPECT_EQ(window.SelectedNames(), c.selected);
  EXPECT_EQ(window.label, c.label);
  EXPECT_EQ(window.start_enabled, !c.selected.empty() && !c.text_after.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ExtensionBoxTableTest,
    ::testing::ValuesIn(std::vector<TypedCase>{
        {"ReservedUpper", {"a.exe"}, "EXE", "", {}, kEmptyLabel},
        {"ReservedMixedCase", {"a.exe"}, "Exe", "", {}, kEmptyLabel},
        {"ReservedLower", {"a.com"}, "com", "", {}, kEmptyLabel},
        {"ReservedLastEntry", {"a.dep"}, "dEp", "", {}, kEmptyLabel},
        {"ReservedLooksAlike",
         {"a.exe1"},
         "exe1",
         "exe1",
         {"a.exe1"},
         "该工作目录中含（*.exe1）文件：1 个"},
        {"FourBytesStay",
         {"a.abcd"},
         "abcd",
         "abcd",
         {"a.abcd"},
         "该工作目录中含（*.abcd）文件：1 个"},
        {"FiveBytesEmpty", {"a.abcde"}, "abcde", "", {}, kEmptyLabel},
        // A Chinese character is three bytes in UTF-8, so one more ASCII byte still fits.
        {"ChinesePlusOneByte",
         {"x.中a", "y.中A"},
         "中a",
         "中a",
         {"x.中a", "y.中A"},
         "该工作目录中含（*.中a）文件：2 个"},
        {"TwoChineseTooLong", {"x.中中"}, "中中", "", {}, kEmptyLabel},
        {"SecondDotBelongsToExtension",
         {"a.b.txt", "c.txt"},
         "txt",
         "txt",
         {"c.txt"},
         "该工作目录中含（*.txt）文件：1 个"},
        {"NameWithoutDot",
         {"abc", "x.abc"},
         "ABC",
         "ABC",
         {"abc", "x.abc"},
         "该工作目录中含（*.abc）文件：2 个"},
        {"BothCasesLabelLower",
         {"A.TXT", "b.txt"},
         "TXT",
         "TXT",
         {"A.TXT", "b.txt"},
         "该工作目录中含（*.txt）文件：2 个"},
        {"NoMatch", {"a.txt"}, "doc", "doc", {}, "该工作目录中含（*.doc）文件：0 个"},
        {"OrderKept",
         {"c.txt", "a.txt", "b.txt"},
         "txt",
         "txt",
         {"c.txt", "a.txt", "b.txt"},
         "该工作目录中含（*.txt）文件：3 个"},
        // GBK bytes 81 41 and 81 61 differ only by 32 in the second byte.
        {"GbkTrailByteFolds",
         {"x.\x81\x61"},
         "\x81\x41",
         "\x81\x41",
         {"x.\x81\x61"},
         "该工作目录中含（*.\x81\x61）文件：1 个"},
        {"Gb2312Exact",
         {"x.\xB0\xA1", "y.\xB0\xC1"},
         "\xB0\xA1",
         "\xB0\xA1",
         {"x.\xB0\xA1"},
         "该工作目录中含（*.\xB0\xA1）文件：1 个"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct ReservedCase {
  const char* name;
  std::string text;
  std::optional<std::size_t> index;
};

class FindReservedTest : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(FindReservedTest, FindsTheFirstEqualEntry) {
  EXPECT_EQ(FindReserved(GetParam().text, kReserved), GetParam().index);
}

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
  EXPECT_EQ(CountLabelText("TxT", 100000), "该工作目录中含（*.txt）文件：100000 个");
}

}  // namespace
}  // namespace kestrova::engine
