// The extension box on the real window: a refused text empties the box,
// which runs the box's handling once more for the empty text, and what the
// window shows afterwards is the empty text's outcome.

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/window_fixture.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressBar.h"

namespace kestrova::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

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
  EXPECT_TRUE(list->hasBeenRead());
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

struct RefusalRow {
  const char* name;
  const char* typed_before;  // chooses files first
  const char* last_key;      // makes the text refused
};

void PrintTo(const RefusalRow& row, std::ostream* os) {
  *os << row.name;
}

class RefusalTest : public ExtensionBoxTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(RefusalTest, EmptiesTheBoxOnceAndEndsWithTheEmptyOutcome) {
  const RefusalRow& row = GetParam();
  for (const char* name : {"a.txt", "b.txt", "c.ex", "d.exe", "e.txt1"}) folder_.AddFile(name);
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  QTest::keyClicks(Box(), QString::fromUtf8(row.typed_before));
  ASSERT_TRUE(StartEnabled());
  ASSERT_THAT(window_->selectedFiles(), Not(IsEmpty()));

  QSignalSpy changes(Box(), &QLineEdit::textChanged);
  QTest::keyClicks(Box(), QString::fromUtf8(row.last_key));
  // The key's change and the emptying's, and nothing after: the nested run
  // finds the empty text acceptable. The spy, connected after the handler,
  // records the emptying first, as it happened inside the handling of the key.
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes.at(0).at(0).toString(), QString());
  EXPECT_EQ(changes.at(1).at(0).toString(),
            QString::fromUtf8(row.typed_before) + QString::fromUtf8(row.last_key));
  EXPECT_EQ(Box()->text(), QString());
  EXPECT_EQ(Label(), kEmptyLabel);
  EXPECT_FALSE(StartEnabled());
  // Neither the refused text's choice nor the one before it is left behind.
  EXPECT_THAT(window_->selectedFiles(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Window, RefusalTest,
                         ::testing::ValuesIn(std::vector<RefusalRow>{
                             {"Reserved", "ex", "e"},
                             {"FifthByte", "txt1", "2"},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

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
