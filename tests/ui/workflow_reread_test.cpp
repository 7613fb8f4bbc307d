// Changing folder and reading the file list again, and what that does to the
// extension box and the selection.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

// typed goes into the extension box before the folder changes; label is the count text expected
// afterwards.
struct FolderChangeRow {
  std::string name;
  QString typed;
  QString label;
};

// The labels differ because only a filled box has text to lose: with txt the label ends at the
// empty-extension text, with nothing typed it ends at the total of the new folder, 12.
const FolderChangeRow kFolderChanges[] = {
    {"with_txt_in_the_box", "txt", kEmptyExtensionLabel},
    {"with_an_empty_box", "", TotalLabel(12)},
};

class FolderChangeTest : public WorkflowTest,
                         public ::testing::WithParamInterface<FolderChangeRow> {};

TEST_P(FolderChangeTest, ListsTheNewFolderAndEmptiesTheBox) {
  const FolderChangeRow& row = GetParam();
  AddFile("top.txt");
  AddFolder("inner/deeper");
  std::set<std::string> inner_files;
  for (int i = 1; i <= 12; ++i) {
    // Odd numbers get .txt and even ones .md (f1.txt, f2.md), so the listing must not be limited
    // to one extension.
    const std::string name = "f" + std::to_string(i) + (i % 2 ? ".txt" : ".md");
    AddFile("inner/" + name);
    inner_files.insert(name);
  }
  AddFile("inner/.hidden");
  ASSERT_NO_FATAL_FAILURE(Open());
  TypeText(Box("Edit2"), row.typed);
  // Focus leaves the extension box here, so finding it there after the change proves that the
  // change moved it.
  Box("Edit3")->setFocus();

  const std::string inner = folder_ / "inner";
  Tree1()->setDirectory(inner);

  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Box("Edit1")->text().toStdString(), inner);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  // An exact match: top.txt from the old folder, .hidden and the deeper folder must be absent.
  EXPECT_EQ(Listed(), inner_files);
}

INSTANTIATE_TEST_SUITE_P(Workflow, FolderChangeTest, ::testing::ValuesIn(kFolderChanges),
                         RowName());

enum class Reread { RefreshButton, ClickIntoExtensionBox, ClickOnFileName, TypeAheadInFileList };

struct RereadRow {
  std::string name;
  Reread action;
  QString typed;
  QString label;
};

// The total of 3 counts z.txt, which is created after the window opens, so that label too is right
// only after a new read.
const RereadRow kRereads[] = {
    {"refresh_button_with_txt", Reread::RefreshButton, "txt", kEmptyExtensionLabel},
    {"refresh_button_with_empty_box", Reread::RefreshButton, "", TotalLabel(3)},
    {"click_into_extension_box_with_txt", Reread::ClickIntoExtensionBox, "txt",
     kEmptyExtensionLabel},
    {"click_into_extension_box_with_empty_box", Reread::ClickIntoExtensionBox, "", TotalLabel(3)},
    {"click_on_file_name_with_txt", Reread::ClickOnFileName, "txt", kEmptyExtensionLabel},
    {"click_on_file_name_with_empty_box", Reread::ClickOnFileName, "", TotalLabel(3)},
    {"type_ahead_in_file_list", Reread::TypeAheadInFileList, "txt", kEmptyExtensionLabel},
};

class RereadTest : public WorkflowTest, public ::testing::WithParamInterface<RereadRow> {};

TEST_P(RereadTest, ListsTheFolderAgainAndLeavesNoNameSelected) {
  const RereadRow& row = GetParam();
  for (const char* name : {"a.txt", "b.txt"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());
  TypeText(Box("Edit2"), row.typed);
  AddFile("z.txt");  // appears only when the folder is read again
  Box("Edit3")->setFocus();

  FileListBox* list = FileList();
  switch (row.action) {
    case Reread::RefreshButton:
      QTest::mouseClick(Button("btnBrowse"), Qt::LeftButton);
      break;
    case Reread::ClickIntoExtensionBox:
      QTest::mouseClick(Box("Edit2"), Qt::LeftButton);
      break;
    case Reread::ClickOnFileName:
      // Row 1 is the second name, b.txt. The click goes to the viewport because visualRect gives
      // viewport coordinates.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualRect(list->model()->index(1, 0)).center());
      break;
    case Reread::TypeAheadInFileList:
      // Typing b in a Qt list view jumps to the name that starts with it, which would leave b.txt
      // selected.
      list->setFocus();
      QTest::keyClick(list, 'b');
      break;
  }

  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt", "b.txt", "z.txt"}));
  EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_EQ(Label3(), row.label);
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_FALSE(Button("TestButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Workflow, RereadTest, ::testing::ValuesIn(kRereads), RowName());

// Only the left button clicks; the others once listed the folder again too.
TEST_F(WorkflowTest, OtherMouseButtonsInTheExtensionBoxListNothing) {
  AddFile("a.txt");
  ASSERT_NO_FATAL_FAILURE(Open());
  // The txt selection must outlive the middle click, as the enabled button at the end shows.
  Type("Edit2", "txt");
  AddFile("z.txt");  // would appear if the folder were read again
  QTest::mouseClick(Box("Edit2"), Qt::MiddleButton);
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(Button("TestButton")->isEnabled());
}

// A typed extension once showed as markup in the count label.
TEST_F(WorkflowTest, TheCountLabelShowsMarkupAsText) {
#ifdef _WIN32
  // The skip returns from the test, so the file below is not created there.
  GTEST_SKIP() << "Windows names hold no \"<\" or \">\"";
#endif
  AddFile("x.<b>");
  ASSERT_NO_FATAL_FAILURE(Open());
  // The typed text equals the part of the file name after its first dot, so one file matches.
  Type("Edit2", "<b>");
  EXPECT_EQ(Label3(), CountLabel("<b>", 1));
  // With PlainText set, QLabel does not guess whether the text is rich text, as its default would.
  EXPECT_EQ(window_->findChild<QLabel*>("Label3")->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace kestrova::testing
