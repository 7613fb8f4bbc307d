// Typing into the extension box selects and counts the files and enables the
// start button; reserved extensions are refused as they are typed.

#include <QSignalSpy>
#include <optional>

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

struct TypingRow {
  std::string name;
  std::vector<std::string> files;
  QString keys;  // typed one by one
  QString box_after;
  QString label;
  bool start_enabled;
  // The names chosen before the last key, when the row says: a refused text
  // leaves neither its own choice behind nor the one before it.
  std::optional<std::vector<std::string>> chosen_before_last_key = std::nullopt;
};

const std::vector<std::string> kExFolder = {"a.ex", "b.EX", "c.exe", "d.e"};
const std::vector<std::string> kTxtFolder = {"a.txt", "b.txt", "c.ex", "d.exe", "e.txt1"};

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
    // Typing e, x, e: the box empties at the third letter.
    {"e_of_exe", kExFolder, "e", "e", CountLabel("e", 1), true},
    {"ex_of_exe", kExFolder, "ex", "ex", CountLabel("ex", 2), true},
    {"exe_empties_at_the_third_letter", kExFolder, "exe", "", kEmptyExtensionLabel, false},
    {"exe_after_ex_chose", kTxtFolder, "exe", "", kEmptyExtensionLabel, false,
     std::vector<std::string>{"c.ex"}},
    {"Exe_reserved", {"c.exe"}, "Exe", "", kEmptyExtensionLabel, false},
    {"dLl_reserved", {"x.dll"}, "dLl", "", kEmptyExtensionLabel, false},
    {"DEP_reserved", {"x.dep"}, "DEP", "", kEmptyExtensionLabel, false},
    {"four_bytes_kept", {"x.abcd"}, "abcd", "abcd", CountLabel("abcd", 1), true},
    {"fifth_byte_empties_the_box", {"x.abcd", "y.abcde"}, "abcde", "", kEmptyExtensionLabel, false},
    {"fifth_byte_after_txt1_chose", kTxtFolder, "txt12", "", kEmptyExtensionLabel, false,
     std::vector<std::string>{"e.txt1"}},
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
  TypeText(Box("Edit2"), row.keys.chopped(1));
  if (row.chosen_before_last_key) {
    ASSERT_EQ(window_->selectedFiles(), *row.chosen_before_last_key);
    ASSERT_TRUE(Button("TestButton")->isEnabled());
  }
  QSignalSpy changes(Box("Edit2"), &QLineEdit::textChanged);
  TypeText(Box("Edit2"), row.keys.right(1));

  EXPECT_EQ(Box("Edit2")->text(), row.box_after);
  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Button("TestButton")->isEnabled(), row.start_enabled);
  if (row.box_after.isEmpty()) {
    // The key's change and the emptying's, and nothing after: the nested run
    // finds the empty text acceptable. The spy, connected after the handler,
    // records the emptying first, as it happened inside the handling of the key.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), QString());
    EXPECT_EQ(changes.at(1).at(0).toString(), row.keys);
    // Neither the refused text's choice nor the one before it is left behind.
    EXPECT_TRUE(window_->selectedFiles().empty());
  } else {
    EXPECT_EQ(changes.count(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Workflow, TypingTest, ::testing::ValuesIn(kTyping), RowName());

}  // namespace
}  // namespace kestrova::testing
