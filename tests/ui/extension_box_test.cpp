// The extension box on the real window: its handling reads the list when the
// window is made, a refused start text is chosen for as the empty one, and
// the bar goes back to its start only when the start button is enabled.

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "support/window_fixture.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressBar.h"

namespace kestrova::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kEmptyLabel = QStringLiteral("该工作目录中含（*.）文件：0 个");

class ExtensionBoxTest : public WindowFixture<> {
 protected:
  QLineEdit* Box() const { return Control<QLineEdit>("Edit2"); }
  QString Label() const { return Control<QLabel>("Label3")->text(); }
  bool StartEnabled() const { return Control<QPushButton>("TestButton")->isEnabled(); }
  widgets::ProgressBar* Bar() const { return Control<widgets::ProgressBar>("ProgressBar1"); }
};

TEST_F(ExtensionBoxTest, CreatingTheWindowReadsTheListThroughTheBoxHandling) {
  folder_.AddFile("a.txt");
  folder_.AddFile("b.md");
  // Not shown: showing would read the list too, and the label would then be the total.
  const TForm1 window(nullptr, folder_.path());
  const auto* list = window.findChild<widgets::FileListBox*>("FileListBox1");
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->folder(), nullptr);
  EXPECT_EQ(window.findChild<QLabel*>("Label3")->text(), kEmptyLabel);
  EXPECT_FALSE(window.findChild<QPushButton*>("TestButton")->isEnabled());
  EXPECT_THAT(window.selectedFiles(), IsEmpty());
}

TEST_F(ExtensionBoxTest, ARefusedTextAtStartIsChosenForAsTheEmptyText) {
  folder_.AddFile("a.");
  folder_.AddFile("b.exe");
  const TForm1 window(nullptr, folder_.path(), "EXE");
  EXPECT_EQ(window.findChild<QLineEdit*>("Edit2")->text(), QString());
  EXPECT_EQ(window.findChild<QLabel*>("Label3")->text(),
            QStringLiteral("该工作目录中含（*.）文件：1 个"));
  EXPECT_FALSE(window.findChild<QPushButton*>("TestButton")->isEnabled());
  EXPECT_THAT(window.selectedFiles(), ElementsAre("a."));
}

TEST_F(ExtensionBoxTest, TheBarGoesBackToItsStartOnlyWhenTheStartButtonIsEnabled) {
  for (const char* name : {"a.txt", "b.md"}) folder_.AddFile(name);
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  Bar()->setPosition(40);
  QTest::keyClicks(Box(), QStringLiteral("zzz"));
  EXPECT_FALSE(StartEnabled());
  EXPECT_EQ(Bar()->rule().position(), 40);
  Box()->clear();
  EXPECT_EQ(Bar()->rule().position(), 40) << "the empty text leaves the bar alone";
  QTest::keyClicks(Box(), QStringLiteral("txt"));
  EXPECT_TRUE(StartEnabled());
  EXPECT_EQ(Bar()->rule().position(), 0);
}

}  // namespace
}  // namespace kestrova::testing
