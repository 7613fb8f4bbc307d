// The check boxes unlock the number boxes; a run reads them either way.

#include "workflow_fixture.h"

namespace kestrova::testing {
namespace {

using kestrova::testing::PrintTo;  // rows print as their names

// Opens a number box through its check box, types a value, closes it again and then runs a rename.
// The new file name proves that the run takes the number from the box even while it is disabled.
struct NumberBoxRow {
  std::string name;
  const char* check;
  const char* box;
  QString default_text;
  QString typed;
  std::string new_name;  // of a.txt, identifier aaa- in front
};

// Each row changes one number and leaves the other at its default: width 5 with start 0 gives
// 00000, start 7 with width 3 gives 007.
const NumberBoxRow kNumberBoxes[] = {
    {"width", "CheckBox1", "Edit4", "3", "5", "aaa-00000.txt"},
    {"start", "CheckBox2", "Edit5", "0", "7", "aaa-007.txt"},
};

class NumberBoxTest : public WorkflowTest, public ::testing::WithParamInterface<NumberBoxRow> {};

TEST_P(NumberBoxTest, CheckBoxEnablesAndDisablesTheBoxKeepingItsText) {
  const NumberBoxRow& row = GetParam();
  AddFile("a.txt");
  ASSERT_NO_FATAL_FAILURE(Open());
  QCheckBox* check = Check(row.check);
  QLineEdit* box = Box(row.box);

  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(box->text(), row.default_text);

  Type(row.box, row.typed);
  ASSERT_EQ(box->text(), row.typed);
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(box->text(), row.typed);
  QTest::keyClicks(box, "9");
  EXPECT_EQ(box->text(), row.typed) << "a disabled box takes no typing";

  // Typed last, once the number box is closed again, to select a.txt and enable the start button.
  Type("Edit2", "txt");
  StartRun(Start::Click);
  EXPECT_EQ(Disk(), (Tree{{row.new_name, ContentOf("a.txt")}}));
}

INSTANTIATE_TEST_SUITE_P(Workflow, NumberBoxTest, ::testing::ValuesIn(kNumberBoxes), RowName());

}  // namespace
}  // namespace kestrova::testing
