// Hostile text in every box of the main window: very long texts, control
// characters, "/" and "..", pasted as a user would. The window must answer
// with a clear message or a refusal, never crash, and never move a file out
// of its folder or lose one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DirsForm.h"
#include "support/dialog_answer.h"
#include "support/row_name.h"
#include "support/temp_folder.h"
#include "support/window_fixture.h"
#include "widgets/ErrorDisplay.h"

namespace kestrova::reliability {
namespace {

using kestrova::testing::RowName;

using kestrova::testing::Snapshot;
using kestrova::testing::WriteFile;
using Listing = std::map<std::string, std::string>;
using kestrova::testing::ScopedDialogAnswer;

const Listing kUntouched = {
    {"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}};

QString Repeated(char c, int count) {
  return QString(count, QLatin1Char(c));
}

struct Dialog {
  QString caption;
  QString text;
};

struct BadInput {
  std::string name;
  const char* box;  // the objectName of the box the text is pasted into
  QString text;
  // The message the window answers with, or empty when it answers by
  // refusing to start (extension rows) or by renaming inside the folder.
  QString message_start;
  QString message_end;
  Listing work_after;  // the working folder afterwards
};

void PrintTo(const BadInput& input, std::ostream* out) {
  *out << input.name;
}

#ifdef _WIN32
const QString kSlashRefused = QStringLiteral(
    "文件名标识符中不能含有 “<”、“>”、“:”、“\"”、“/”、“\\”、“|”、“?”、“*”、控制字符或空字符 ! "
    "不能更名 ! 请更改文件名标识符 ！");
#else
const QString kSlashRefused =
    QStringLiteral("文件名标识符中不能含有 “/” 或空字符 ! 不能更名 ! 请更改文件名标识符 ！");
#endif
const QString kHiddenRefused =
    QStringLiteral("新文件名不能以 “.” 开头 ! 不能更名 ! 请更改文件名标识符 ！");
const QString kNotAnInteger = QStringLiteral("' is not a valid integer value.");

const std::vector<BadInput> kExtensionInputs = {
    {"VeryLong", "Edit2", Repeated('x', 100000), {}, {}, kUntouched},
    {"ControlCharacters", "Edit2", QStringLiteral("\x01\x7f\t"), {}, {}, kUntouched},
    {"Slash", "Edit2", QStringLiteral("/"), {}, {}, kUntouched},
    {"DotDot", "Edit2", QStringLiteral(".."), {}, {}, kUntouched},
    {"SlashDotDot", "Edit2", QStringLiteral("../"), {}, {}, kUntouched},
    {"LineBreak", "Edit2", QStringLiteral("t\nxt"), {}, {}, kUntouched},
};

const std::vector<BadInput> kRunInputs = {
    {"IdentifierVeryLong",
     "Edit3",
     Repeated('i', 100000),
     QStringLiteral("新文件名太长 ! 不能更名 ! 请缩短文件名标识符 ！"),
     {},
     kUntouched},
    {"IdentifierSlash", "Edit3", QStringLiteral("/"), kSlashRefused, {}, kUntouched},
    {"IdentifierParent", "Edit3", QStringLiteral("../"), kSlashRefused, {}, kUntouched},
    {"IdentifierRoot", "Edit3", QStringLiteral("/tmp/"), kSlashRefused, {}, kUntouched},
    {"IdentifierNul",
     "Edit3",
     QString(QChar(0)) + QStringLiteral("x"),
     kSlashRefused,
     {},
     kUntouched},
    // Names that begin with ".." stay inside the folder, but hidden, as if gone.
    {"IdentifierDotDot", "Edit3", QStringLiteral(".."), kHiddenRefused, {}, kUntouched},
#ifdef _WIN32
    // Windows names hold no control character.
    {"IdentifierControlCharacters",
     "Edit3",
     QStringLiteral("\x01\t"),
     kSlashRefused,
     {},
     kUntouched},
#else
    {"IdentifierControlCharacters",
     "Edit3",
     QStringLiteral("\x01\t"),
     {},
     {},
     {{"\x01\t000.txt", "file:alpha"},
      {"\x01\t001.txt", "file:bravo"},
      {"\x01\t002.txt", "file:charlie"}}},
#endif
    {"WidthVeryLong", "Edit4", Repeated('9', 100000), QStringLiteral("'999"), kNotAnInteger,
     kUntouched},
    {"WidthSlash",
     "Edit4",
     QStringLiteral("/"),
     QStringLiteral("'/") + kNotAnInteger,
     {},
     kUntouched},
    {"WidthDotDot",
     "Edit4",
     QStringLiteral(".."),
     QStringLiteral("'..") + kNotAnInteger,
     {},
     kUntouched},
    {"WidthControlCharacter",
     "Edit4",
     QStringLiteral("3\x01"),
     QStringLiteral("'3\x01") + kNotAnInteger,
     {},
     kUntouched},
    {"WidthTooLarge",
     "Edit4",
     QStringLiteral("256"),
     QStringLiteral("序号宽度不能大于 255 !"),
     {},
     kUntouched},
    {"StartVeryLong", "Edit5", Repeated('1', 100000), QStringLiteral("'111"), kNotAnInteger,
     kUntouched},
    {"StartControlCharacter",
     "Edit5",
     QStringLiteral("\x1b1"),
     QStringLiteral("'\x1b1") + kNotAnInteger,
     {},
     kUntouched},
    {"StartSlash",
     "Edit5",
     QStringLiteral("/"),
     QStringLiteral("'/") + kNotAnInteger,
     {},
     kUntouched},
    {"StartDotDot",
     "Edit5",
     QStringLiteral(".."),
     QStringLiteral("'..") + kNotAnInteger,
     {},
     kUntouched},
};

class WindowInput : public testing::WindowFixture<::testing::TestWithParam<BadInput>> {
 protected:
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    WriteFile(work_ + "/a.txt", "alpha");
    WriteFile(work_ + "/b.txt", "bravo");
    WriteFile(work_ + "/c.txt", "charlie");
    WriteFile(sibling_ + "/keep.txt", "sibling");
    WriteFile(folder_ / "outside.txt", "outside");
    root_before_ = Snapshot(folder_.path());
    sibling_before_ = Snapshot(sibling_);

    answer_.emplace([this](QMessageBox& box) {
      dialogs_.push_back({box.windowTitle(), box.text()});
      return QMessageBox::Ok;
    });
    OpenWindowOn(work_);
  }

  // Replaces the box's text through the clipboard with Ctrl+A and Ctrl+V, as
  // a user does (QLineEdit::paste() itself ignores read-only).
  void Paste(const char* box_name, const QString& text) {
    auto* box = Control<QLineEdit>(box_name);
    ASSERT_NE(box, nullptr);
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  }

  // Nothing outside the working folder changed and every file is still there.
  void ExpectNothingLeftTheFolder(const Listing& work_after) {
    EXPECT_EQ(Snapshot(folder_.path()), root_before_);
    EXPECT_EQ(Snapshot(sibling_), sibling_before_);
    EXPECT_EQ(Snapshot(work_), work_after);
  }

  Dialog OnlyDialog() {
    EXPECT_EQ(dialogs_.size(), 1u);
    return dialogs_.empty() ? Dialog{} : dialogs_.front();
  }

  std::string work_ = folder_.AddFolder("work");
  std::string sibling_ = folder_.AddFolder("sibling");
  std::vector<Dialog> dialogs_;

 private:
  Listing root_before_, sibling_before_;
};

class ExtensionBoxInput : public WindowInput {};

TEST_P(ExtensionBoxInput, IsRefusedQuietly) {
  const BadInput& input = GetParam();
  Paste(input.box, input.text);
  auto* box = Control<QLineEdit>("Edit2");
  // The box settles on a text it accepts, and nothing is chosen for a run.
  EXPECT_LE(box->text().toLocal8Bit().size(), 4);
  EXPECT_FALSE(Control<QPushButton>("TestButton")->isEnabled());
  EXPECT_TRUE(window_->selectedFiles().empty());
  EXPECT_EQ(Control<QLabel>("Label3")->text(),
            QStringLiteral("该工作目录中含（*.%1）文件：0 个").arg(box->text().toLower()));
  EXPECT_TRUE(dialogs_.empty());
  ExpectNothingLeftTheFolder(input.work_after);
}

INSTANTIATE_TEST_SUITE_P(Pasted, ExtensionBoxInput, ::testing::ValuesIn(kExtensionInputs),
                         RowName());

class RunInput : public WindowInput {};

TEST_P(RunInput, GetsAClearAnswer) {
  const BadInput& input = GetParam();
  Paste("Edit2", QStringLiteral("txt"));
  ASSERT_TRUE(Control<QPushButton>("TestButton")->isEnabled()) << "the paste did not select";
  Control<QCheckBox>("CheckBox1")->setChecked(true);
  Control<QCheckBox>("CheckBox2")->setChecked(true);
  Paste(input.box, input.text);
  Control<QPushButton>("TestButton")->click();

  if (input.message_start.isEmpty()) {
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front().text.left(200).toStdString();
  } else {
    const Dialog dialog = OnlyDialog();
    EXPECT_TRUE(dialog.text.startsWith(input.message_start)) << dialog.text.left(200).toStdString();
    EXPECT_TRUE(dialog.text.endsWith(input.message_end)) << dialog.text.right(200).toStdString();
  }
  ExpectNothingLeftTheFolder(input.work_after);
}

INSTANTIATE_TEST_SUITE_P(Pasted, RunInput, ::testing::ValuesIn(kRunInputs), RowName());

// The working-folder box only shows the folder; typing or pasting into it
// cannot point a run somewhere else.
TEST_F(WindowInput, FolderBoxTakesNoText) {
  auto* folder_box = Control<QLineEdit>("Edit1");
  const QString shown = folder_box->text();
  Paste("Edit1", QStringLiteral("/"));
  EXPECT_EQ(folder_box->text(), shown) << "paste";
  QTest::keyClicks(folder_box, QStringLiteral("/.."));
  EXPECT_EQ(folder_box->text(), shown) << "typing";
  QTest::keyClick(folder_box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(folder_box->text(), shown) << "ctrl+v";
}

}  // namespace
}  // namespace kestrova::reliability
