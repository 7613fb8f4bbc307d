// Typing into the extension box selects and counts the files and enables the
// start button; reserved extensions are refused as they are typed.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

// Drives each table row through a real window: the files are created first because opening the
// window reads the folder, then the keys go into Edit2, and the box text, count label and start
// button are compared. A second test checks the same three widgets after every single key, so a
// wrong state in between cannot hide behind a correct final one.
struct TypingRow {
  std::string name;
  std::vector<std::string> files;
  QString keys;
  QString box_after;
  QString label;
  bool start_enabled;
};

// The extension runs from the first dot and ignores letter case: txt counts A.TXT and b.txt, but
// not a.b.txt, whose extension is b.txt. A name without a dot is its own extension, so ABC counts
// abc. The limit is four bytes, not characters: 文 takes three in UTF-8, so 文a fits and 文ab, at
// five, empties the box.
const TypingRow kTyping[] = {
    {"txt_chooses_both_letter_cases",
     {"A.TXT", "b.txt", "a.b.txt", ".txt", "c.md"},
     "txt",
     "txt",
     CountLabel("txt", 2),
     true},
    {"TXT_chooses_both_letter_cases",
     {"A.TXT", "b.txt", "a.b.txt", ".txt", "c.md"},
     "TXT",
     "TXT",
     CountLabel("txt", 2),
     true},
    {"extension_part_starts_at_first_dot", {"a.b.txt"}, "txt", "txt", CountLabel("txt", 0), false},
    {"name_without_dot", {"abc", "abc.txt"}, "ABC", "ABC", CountLabel("abc", 1), true},
    {"ex_stays", {"a.ex", "b.EX", "c.exe"}, "ex", "ex", CountLabel("ex", 2), true},
    {"exe_reserved", {"a.ex", "c.exe"}, "exe", "", kEmptyExtensionLabel, false},
    {"Exe_reserved", {"c.exe"}, "Exe", "", kEmptyExtensionLabel, false},
    {"dLl_reserved", {"x.dll"}, "dLl", "", kEmptyExtensionLabel, false},
    {"DEP_reserved", {"x.dep"}, "DEP", "", kEmptyExtensionLabel, false},
    {"four_bytes_kept", {"x.abcd"}, "abcd", "abcd", CountLabel("abcd", 1), true},
    {"fifth_byte_empties_the_box", {"x.abcd", "y.abcde"}, "abcde", "", kEmptyExtensionLabel, false},
    {"chinese_character_and_one_byte_fit", {"x.文a"}, "文a", "文a", CountLabel("文a", 1), true},
    {"chinese_character_and_two_bytes_too_long",
     {"x.文ab"},
     "文ab",
     "",
     kEmptyExtensionLabel,
     false},
    {"two_chinese_characters_too_long", {"x.文件"}, "文件", "", kEmptyExtensionLabel, false},
};

class TypingTest : public WorkflowTest, public ::testing::WithParamInterface<TypingRow> {};

TEST_P(TypingTest, SelectsCountsAndEnablesTheStartButton) {
  const TypingRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Keys arrive one at a time, so exe_reserved passes through ex, which matches a.ex, before the
  // last e has to disable the button again.
  TypeText(Box("Edit2"), row.keys);

  EXPECT_EQ(Box("Edit2")->text(), row.box_after);
  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Button("TestButton")->isEnabled(), row.start_enabled);
}

INSTANTIATE_TEST_SUITE_P(Workflow, TypingTest, ::testing::ValuesIn(kTyping), RowName());

TEST_F(WorkflowTest, TypingEXEEmptiesTheBoxAtTheThirdLetter) {
  for (const char* name : {"a.ex", "b.EX", "c.exe", "d.e"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Step {
    char key;
    QString box;
    QString label;
    bool enabled;
  };
  // The box is not reset between steps. First e matches d.e alone, then ex matches a.ex and b.EX.
  const Step steps[] = {{'e', "e", CountLabel("e", 1), true},
                        {'x', "ex", CountLabel("ex", 2), true},
                        {'e', "", kEmptyExtensionLabel, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.box.toStdString());
    QTest::keyClick(Box("Edit2"), step.key);
    EXPECT_EQ(Box("Edit2")->text(), step.box);
    EXPECT_EQ(Label3(), step.label);
    EXPECT_EQ(Button("TestButton")->isEnabled(), step.enabled);
  }
}

}  // namespace
}  // namespace kestrova::testing
