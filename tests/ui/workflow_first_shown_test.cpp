// The main window as first shown on a folder, and its exit button.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

TEST_F(WorkflowTest, FirstShownStateCountsNothingAndWaitsForAnExtension) {
  for (const char* name : {"a.txt", "b.txt", "c.md"}) AddFile(name);
  ASSERT_NO_FATAL_FAILURE(Open());

  EXPECT_NE(FileList()->folder(), nullptr) << "creating the window reads the file list once";
  EXPECT_EQ(Label3(), kEmptyExtensionLabel);
  EXPECT_EQ(Box("Edit1")->text().toStdString(), root());
  EXPECT_EQ(Tree1()->directory(), root());
  EXPECT_EQ(Box("Edit2")->text(), "");
  EXPECT_EQ(Focus(), "Edit2");
  EXPECT_EQ(Box("Edit3")->text(), "aaa-");
  EXPECT_EQ(Box("Edit4")->text(), "3");
  EXPECT_EQ(Box("Edit5")->text(), "0");
  EXPECT_FALSE(Box("Edit4")->isEnabled());
  EXPECT_FALSE(Box("Edit5")->isEnabled());
  EXPECT_FALSE(Check("CheckBox1")->isChecked());
  EXPECT_FALSE(Check("CheckBox2")->isChecked());
  EXPECT_TRUE(Radio("RadioButton1")->isChecked());
  EXPECT_FALSE(Radio("RadioButton2")->isChecked());
  EXPECT_FALSE(Button("TestButton")->isEnabled());
  EXPECT_EQ(Bar(), std::make_pair(0, 100));
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.txt", "b.txt", "c.md"}));
  EXPECT_TRUE(shown_.empty());
}

// Creation fills the shared state: the refused extensions in their order, and
// the folder of the running program, wherever the window opens.
TEST_F(WorkflowTest, CreationFillsTheReservedTableAndTheProgramFolder) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(window_->reservedExtensions(),
            (std::vector<std::string>{"EXE", "COM", "SYS", "DLL", "OCX", "INI", "DRV", "SRG", "VXD",
                                      "DEP"}));
  EXPECT_EQ(window_->startFolder(),
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString());
  EXPECT_NE(window_->startFolder(), root());
  EXPECT_TRUE(window_->selectedFiles().empty());
}

TEST_F(WorkflowTest, ExitButtonClosesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  QTest::mouseClick(Button("SelectButton"), Qt::LeftButton);
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
}  // namespace kestrova::testing
