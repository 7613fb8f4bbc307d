// Complete runs through the main window: every chosen file renamed, the
// rest untouched, the window reset for the next run.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

// One run: files to create, settings to enter and names to expect. The settings are box texts, not
// numbers, so that a row can try forms such as $10 or -3.
struct RunRow {
  std::string name;
  std::vector<std::string> files{};  // created in this order
  QString typed;                     // into the extension box
  QString identifier = "A-";
  bool in_front = true;
  QString width = "3";
  QString start = "0";
  Start start_by = Start::Click;
  // Old name -> new name, in list order; every other entry stays as it was.
  std::vector<std::pair<std::string, std::string>> renamed{};
};

// Names that a txt run must leave alone: another extension, an extension
// part "b.txt", and a hidden file whose extension part would be "txt".
const std::vector<std::string> kBystanders = {"notes.md", "a.b.txt", ".txt"};

// files comes by value, so the caller's list is left alone and the longer copy is returned.
std::vector<std::string> With(std::vector<std::string> files,
                              const std::vector<std::string>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// kBystanders must stay above this table, since With reads it while the rows are built. New
// numbers are padded with zeros on the left and a minus sign takes up width: -3 at width 3 gives
// 0-3. $10 is hexadecimal, so 16 digits. The new extension is spelled as typed, not as in the old
// name.
const RunRow kRuns[] = {
    {.name = "three_files_by_click",
     .files = With({"c.txt", "a.txt", "b.txt"}, kBystanders),
     .typed = "txt",
     .renamed = {{"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}}},
    {.name = "three_files_by_escape",
     .files = With({"c.txt", "a.txt", "b.txt"}, kBystanders),
     .typed = "txt",
     .start_by = Start::Escape,
     .renamed = {{"a.txt", "A-000.txt"}, {"b.txt", "A-001.txt"}, {"c.txt", "A-002.txt"}}},
    {.name = "list_order_ignores_letter_case",
     .files = {"B2.txt", "b10.txt", "a1.txt"},
     .typed = "txt",
     .renamed = {{"a1.txt", "A-000.txt"}, {"b10.txt", "A-001.txt"}, {"B2.txt", "A-002.txt"}}},
    {.name = "extension_typed_in_capitals",
     .files = {"a.txt"},
     .typed = "TXT",
     .renamed = {{"a.txt", "A-000.TXT"}}},
    {.name = "names_of_both_cases",
     .files = {"b.txt", "A.TXT"},
     .typed = "TXT",
     .renamed = {{"A.TXT", "A-000.TXT"}, {"b.txt", "A-001.TXT"}}},
    {.name = "identifier_behind",
     .files = {"a.txt", "b.txt"},
     .typed = "txt",
     .in_front = false,
     .renamed = {{"a.txt", "000A-.txt"}, {"b.txt", "001A-.txt"}}},
    {.name = "empty_identifier_start_7",
     .files = {"a.txt"},
     .typed = "txt",
     .identifier = "",
     .start = "7",
     .renamed = {{"a.txt", "007.txt"}}},
    {.name = "start_minus_3",
     .files = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"},
     .typed = "txt",
     .start = "-3",
     .renamed = {{"a.txt", "A-0-3.txt"},
                 {"b.txt", "A-0-2.txt"},
                 {"c.txt", "A-0-1.txt"},
                 {"d.txt", "A-000.txt"},
                 {"e.txt", "A-001.txt"}}},
    {.name = "width_dollar_10_is_16",
     .files = {"a.txt"},
     .typed = "txt",
     .width = "$10",
     .renamed = {{"a.txt", "A-0000000000000000.txt"}}},
    {.name = "name_without_dot_gets_the_extension",
     .files = {"abc", "abc.txt"},
     .typed = "abc",
     .renamed = {{"abc", "A-000.abc"}}},
};

class CompleteRunTest : public WorkflowTest, public ::testing::WithParamInterface<RunRow> {};

TEST_P(CompleteRunTest, RenamesTheChosenFilesAndResetsTheWindow) {
  const RunRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  // Expected contents follow the old names: after the run A-000.txt must hold the bytes of a.txt.
  // Bystanders stay in the copy unchanged.
  Tree expected = Disk();
  for (const auto& [old_name, new_name] : row.renamed) {
    expected.erase(old_name);
    expected[new_name] = ContentOf(old_name);
  }
  ASSERT_NO_FATAL_FAILURE(Open());

  Type("Edit3", row.identifier);
  // Width and start are set directly, as key presses would not reach these boxes while they are
  // disabled.
  Box("Edit4")->setText(row.width);
  Box("Edit5")->setText(row.start);
  QTest::mouseClick(Radio(row.in_front ? "RadioButton1" : "RadioButton2"), Qt::LeftButton);
  // The extension comes after the other settings; the enabled button checked next shows that files
  // were chosen.
  Type("Edit2", row.typed);
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(row.start_by);

  EXPECT_EQ(Disk(), expected);
  // front() is evaluated only if the check fails, when shown_ has an entry.
  EXPECT_TRUE(shown_.empty()) << "first dialog: " << ::testing::PrintToString(shown_.front());
  const int n = static_cast<int>(row.renamed.size());
  // Three renamed files end at 5 of 6: the position stops one short of the maximum.
  EXPECT_EQ(Bar(), std::make_pair(2 * n - 1, 2 * n));
  // The file list was read again: it shows the new names, and its change
  // emptied the extension box.
  std::set<std::string> listed;
  // Keys ending in a slash are folders and names with a leading dot are hidden; the file list
  // shows neither.
  for (const auto& [name, content] : expected)
    if (name.front() != '.' && name.back() != '/') listed.insert(name);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  EXPECT_EQ(Label3(), kEmptyExtensionLabel);
}

INSTANTIATE_TEST_SUITE_P(Workflow, CompleteRunTest, ::testing::ValuesIn(kRuns), RowName());

TEST_F(WorkflowTest, RepeatedRunIsRefusedAndAnotherIdentifierRunsAtOnce) {
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  Type("Edit3", "A-");
  Type("Edit2", "txt");
  StartRun(Start::Click);
  const Tree after_first = Disk();
  // Fatal on failure, because the second run needs exactly these names to collide with.
  ASSERT_EQ(after_first, (Tree{{"A-000.txt", ContentOf("a.txt")},
                               {"A-001.txt", ContentOf("b.txt")},
                               {"A-002.txt", ContentOf("c.txt")}}));

  // The extension is typed again because the first run emptied its box. Three files match, so the
  // maximum is 2 * 3 = 6.
  Type("Edit2", "txt");
  EXPECT_EQ(Bar(), std::make_pair(0, 6)) << "a selection puts the bar back to its start";
  ASSERT_TRUE(Button("TestButton")->isEnabled());
  StartRun(Start::Click);

  // Fatal, since shown_[0] is read next.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].text, kConflictText);
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Focus(), "Edit3");
  EXPECT_EQ(Disk(), after_first);
  EXPECT_EQ(Bar(), std::make_pair(0, 6)) << "the conflict was found at index 0";
  EXPECT_EQ(Box("Edit2")->text(), "txt");
  EXPECT_TRUE(Button("TestButton")->isEnabled());
  EXPECT_EQ(Label3(), CountLabel("txt", 3));

  // Only the identifier changes; the selection made before still holds.
  Type("Edit3", "B-");
  StartRun(Start::Click);
  // shown_ keeps the earlier refusal, so a size of still 1 means that this run opened no box.
  EXPECT_EQ(shown_.size(), 1u);
  // The bytes trace back through both runs: a.txt became A-000.txt and then B-000.txt.
  EXPECT_EQ(Disk(), (Tree{{"B-000.txt", ContentOf("a.txt")},
                          {"B-001.txt", ContentOf("b.txt")},
                          {"B-002.txt", ContentOf("c.txt")}}));
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
}

}  // namespace
}  // namespace kestrova::testing
