// Renames that fail during a run are listed with their reasons, after the
// rename pass and before the folder is read again.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using kestrova::testing::PrintTo;  // rows print as their names

// Each row sets up files, a number width and optionally files deleted behind the window's back,
// then runs the rename once and checks it at two moments. A callback captures the disk and the
// extension box while the report dialog is up; the remaining checks look at the window after the
// run has returned. Comparing the two shows that the report comes after the last rename but before
// the list is read again.
struct FailureRow {
  std::string name;
  std::vector<std::string> files{};
  std::vector<std::string> removed_before_run{};  // still listed, gone from disk
  QString width = "3";
  std::vector<std::pair<std::string, std::string>> after{};  // name -> whose content
  QStringList report{};                                      // the dialog's lines
};

// 22 files removed after they were listed: only the first 20 failures are listed.
FailureRow ManyGone() {
  FailureRow row{.name = "more_than_twenty_failures"};
  row.report << "有 22 个文件未能更名 !";
  for (int i = 0; i < 22; ++i) {
    const std::string old_name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar('0')).toStdString();
    row.files.push_back(old_name);
    row.removed_before_run.push_back(old_name);
    if (i < 20) {
      row.report << QString::fromStdString(
          old_name + " → aaa-" + QStringLiteral("%1").arg(i, 3, 10, QChar('0')).toStdString() +
          ".txt：文件不存在");
    }
  }
  row.report << "……";
  return row;
}

const FailureRow kFailures[] = {
    {.name = "target_exists",
     .files = {"a.txt", "aaa-000.txt"},
     .after = {{"a.txt", "a.txt"}, {"aaa-001.txt", "aaa-000.txt"}},
     .report = {"有 1 个文件未能更名 !", "a.txt → aaa-000.txt：目标文件已存在"}},
    {.name = "chosen_file_removed",
     .files = {"a.txt", "b.txt", "c.txt"},
     .removed_before_run = {"b.txt"},
     .after = {{"aaa-000.txt", "a.txt"}, {"aaa-002.txt", "c.txt"}},
     .report = {"有 1 个文件未能更名 !", "b.txt → aaa-001.txt：文件不存在"}},
    // Zero-width and bidirectional characters are written out, never shown raw.
    {.name = "invisible_characters_written_out",
     .files = {"a.txt", "b\u200b\u202e.txt", "c.txt"},
     .removed_before_run = {"b\u200b\u202e.txt"},
     .after = {{"aaa-000.txt", "a.txt"}, {"aaa-002.txt", "c.txt"}},
     .report = {"有 1 个文件未能更名 !", "b\\u200b\\u202e.txt → aaa-001.txt：文件不存在"}},
    ManyGone(),
};

class FailureReportTest : public WorkflowTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureReportTest, ListsWhatFailedAndWhyThenReadsTheListAgain) {
#ifdef _WIN32
  // There the collation lists aaa-000.txt first, so the run meets a conflict.
  if (GetParam().name == "target_exists") GTEST_SKIP() << "the names sort otherwise on Windows";
#endif
  const FailureRow& row = GetParam();
  for (const auto& file : row.files) AddFile(file);
  Tree expected;
  for (const auto& [name, original] : row.after) expected[name] = ContentOf(original);
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseWithWidth(row.width);
  for (const auto& name : row.removed_before_run) fs::remove(TempFolder::Fs(root() + "/" + name));

  Tree disk_at_dialog;
  QString extension_at_dialog;
  on_dialog_ = [&] {
    disk_at_dialog = Disk();
    extension_at_dialog = Box("Edit2")->text();
  };
  StartRun(Start::Click);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error");
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  // Names too long for the screen are shortened in the box, whose details
  // hold the whole report.
  const QString& whole = shown_[0].details.isEmpty() ? shown_[0].text : shown_[0].details;
  EXPECT_EQ(whole.split('\n'), row.report);
  if (!shown_[0].details.isEmpty()) {
    EXPECT_TRUE(shown_[0].text.contains(QChar(0x2026)));
  }
  EXPECT_EQ(disk_at_dialog, expected) << "the report follows the whole rename pass";
  EXPECT_EQ(extension_at_dialog, "txt") << "the report comes before the list is read again";

  EXPECT_EQ(Disk(), expected);
  const int n = static_cast<int>(row.files.size());
  EXPECT_EQ(Bar(), std::make_pair(2 * n - 1, 2 * n));
  std::set<std::string> listed;
  for (const auto& [name, original] : row.after) listed.insert(name);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, FailureReportTest, ::testing::ValuesIn(kFailures), RowName());

}  // namespace
}  // namespace kestrova::testing
