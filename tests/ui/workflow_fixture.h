#pragma once

// The renaming workflow driven through the main window, on real folders.
//
// Every check follows the event that caused it without running the event
// loop: the window does its work on the UI thread, with nothing queued, so
// the state must be final as soon as a click or a key press returns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DirsForm.h"
#include "support/dialog_answer.h"
#include "support/row_name.h"
#include "support/window_fixture.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressBar.h"

namespace kestrova::testing {

using widgets::DirectoryListBox;
using widgets::FileListBox;
using widgets::ProgressBar;

inline const QString kEmptyExtensionLabel = QStringLiteral("该工作目录中含（*.）文件：0 个");
inline const QString kConflictText =
    QStringLiteral("有重名错误 ! 不能更名 ! 请更改文件名标识符 ！");
#ifdef _WIN32
inline const QString kSlashRefusedText = QStringLiteral(
    "文件名标识符中不能含有 “<”、“>”、“:”、“\"”、“/”、“\\”、“|”、“?”、“*”、控制字符或空字符 ! "
    "不能更名 ! 请更改文件名标识符 ！");
inline const QString kTrailingRefusedText =
    QStringLiteral("新文件名不能以 “.” 或空格结尾 ! 不能更名 ! 请更改扩展名 ！");
inline const QString kDeviceNameRefusedText = QStringLiteral(
    "新文件名不能是设备名（CON、PRN、AUX、NUL、COM1 至 COM9、LPT1 至 LPT9）! 不能更名 ! "
    "请更改文件名标识符 ！");
#else
inline const QString kSlashRefusedText =
    QStringLiteral("文件名标识符中不能含有 “/” 或空字符 ! 不能更名 ! 请更改文件名标识符 ！");
#endif
inline const QString kHiddenRefusedText =
    QStringLiteral("新文件名不能以 “.” 开头 ! 不能更名 ! 请更改文件名标识符 ！");
inline const QString kFolderChangedText =
    QStringLiteral("文件夹已被移动或替换 ! 不能更名 ! 请刷新文件列表 ！");
inline const QString kWidthRefusedText = QStringLiteral("序号宽度不能大于 255 !");
inline const QString kRepeatedNamesText =
    QStringLiteral("新文件名有重复 ! 不能更名 ! 请增大序号宽度 ！");

inline QString CountLabel(const QString& extension, int count) {
  return QStringLiteral("该工作目录中含（*.%1）文件：%2 个").arg(extension).arg(count);
}
inline QString TotalLabel(int count) {
  return QStringLiteral("该工作目录中含（*.*）文件：%1 个").arg(count);
}

// Each file holds bytes of its own, so a test can tell where every file went.
inline std::string ContentOf(const std::string& original_name) {
  return "bytes of " + original_name + "\n";
}

// Everything in a folder: file paths relative to it ("sub/x.txt" for files
// below) with their contents, and folders as "sub/" with no content.
using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const std::string& root) {
  Tree tree;
  // On Windows in the long form, so that every name is read as itself.
  const std::filesystem::path base = TempFolder::Fs(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    const std::string relative =
        TempFolder::Relative(entry.path().native().substr(base.native().size() + 1));
    if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

struct ShownDialog {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString details;  // the whole text, when the box shortened what it shows
};

inline void PrintTo(const ShownDialog& d, std::ostream* os) {
  *os << "{title \"" << d.title.toStdString() << "\", text \"" << d.text.toStdString()
      << "\", icon " << d.icon << ", buttons \"" << d.buttons.join('|').toStdString() << "\"}";
}

inline QStringList ButtonTexts(const QMessageBox& box) {
  QStringList texts;
  for (const QAbstractButton* button : box.buttons()) texts << button->text().remove('&');
  return texts;
}

enum class Start { Click, Escape };

// Types text as a user would: ASCII by key presses, anything else through the
// input method, the way Chinese reaches a box.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      QInputMethodEvent event;
      event.setCommitString(QString(c));
      QApplication::sendEvent(widget, &event);
    }
  }
}

// The window opened on a real temporary folder, every message box recorded
// and closed with OK.
class WorkflowTest : public WindowFixture<> {
 protected:
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    answer_.emplace([this](QMessageBox& box) {
      shown_.push_back(
          {box.windowTitle(), box.text(), box.icon(), ButtonTexts(box), box.detailedText()});
      if (on_dialog_) on_dialog_();
      return QMessageBox::Ok;
    });
  }

  const std::string& root() const { return folder_.path(); }
  void AddFile(const std::string& name) { AddFile(name, ContentOf(name)); }
  void AddFile(const std::string& name, const std::string& content) {
    folder_.AddFile(name, content);
  }
  void AddFolder(const std::string& name) { folder_.AddFolder(name); }
  Tree Disk() const { return ReadTree(root()); }

  // Opens and activates the window on the folder, as a user starting the
  // program from there would see it.
  void Open() {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
      ASSERT_NE(window_->findChild<QLineEdit*>(name), nullptr) << name;
    for (const char* name : {"TestButton", "btnBrowse", "SelectButton"})
      ASSERT_NE(window_->findChild<QPushButton*>(name), nullptr) << name;
    for (const char* name : {"CheckBox1", "CheckBox2"})
      ASSERT_NE(window_->findChild<QCheckBox*>(name), nullptr) << name;
    for (const char* name : {"RadioButton1", "RadioButton2"})
      ASSERT_NE(window_->findChild<QRadioButton*>(name), nullptr) << name;
    ASSERT_NE(window_->findChild<QLabel*>("Label3"), nullptr);
    ASSERT_NE(window_->findChild<ProgressBar*>("ProgressBar1"), nullptr);
    ASSERT_NE(window_->findChild<FileListBox*>("FileListBox1"), nullptr);
    ASSERT_NE(window_->findChild<DirectoryListBox*>("DirectoryListBox1"), nullptr);
  }

  QLineEdit* Box(const char* name) const { return window_->findChild<QLineEdit*>(name); }
  QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(name); }
  QCheckBox* Check(const char* name) const { return window_->findChild<QCheckBox*>(name); }
  QRadioButton* Radio(const char* name) const { return window_->findChild<QRadioButton*>(name); }
  QString Label3() const { return window_->findChild<QLabel*>("Label3")->text(); }
  FileListBox* FileList() const { return window_->findChild<FileListBox*>("FileListBox1"); }
  DirectoryListBox* Tree1() const {
    return window_->findChild<DirectoryListBox*>("DirectoryListBox1");
  }
  std::pair<int, int> Bar() const {
    const auto& rule = window_->findChild<ProgressBar*>("ProgressBar1")->rule();
    return {rule.position(), rule.maximum()};
  }
  QString Focus() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
  }
  std::set<std::string> Listed() const {
    const auto names = FileList()->names();
    return {names.begin(), names.end()};
  }

  // Types into an enabled box as a user would, replacing what it holds.
  void Type(const char* box, const QString& text) {
    QLineEdit* edit = Box(box);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    TypeText(edit, text);
  }

  // The width box set and the files ending in `typed` chosen, as a run that
  // stops or reports failures is set up before it starts.
  void ChooseWithWidth(const QString& width, const QString& typed = QStringLiteral("txt")) {
    Box("Edit4")->setText(width);
    Type("Edit2", typed);
  }

  // The one dialog a stopped run or a run's failure report shows: critical,
  // with one OK button.
  void ExpectOneErrorDialog(const QString& caption, const QString& text) const {
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, caption);
    EXPECT_EQ(shown_[0].text, text);
    EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown_[0].buttons, QStringList{"OK"});
  }

  void StartRun(Start how) {
    if (how == Start::Click) {
      QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
    } else {
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target ? target : window_.get(), Qt::Key_Escape);
    }
  }

  std::vector<ShownDialog> shown_;
  std::function<void()> on_dialog_;  // runs while a dialog is up
};

// Rows print as their names in test output.
template <typename Row>
requires requires(const Row& row) {
  row.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

}  // namespace kestrova::testing
