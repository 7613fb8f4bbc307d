// Esc and Enter on the main window's buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "support/dialog_answer.h"
#include "support/row_name.h"
#include "support/window_fixture.h"

namespace kestrova::testing {
namespace {

// Counts the clicks of the two buttons that Esc may press.
struct CancelSpies {
  // Each spy connects to its button as it is built, so only clicks made after this point are
  // counted. Spies cannot be copied, which is why OpenWithSpies constructs the struct in place on
  // the heap.
  explicit CancelSpies(QPushButton* test, QPushButton* create)
      : start(test, &QPushButton::clicked), help(create, &QPushButton::clicked) {}
  QSignalSpy start;
  QSignalSpy help;
};

// The parameter is the object name of the control that gets the key. WindowFixture takes
// TestWithParam as its base here, so GetParam and the window helpers come from one fixture.
class Escape : public WindowFixture<::testing::TestWithParam<const char*>> {
 protected:
  // Both files end in .txt, so that EnableStart has something to choose. The spies come after
  // OpenWindow because they need the window's buttons.
  void OpenWithSpies() {
    OpenWindow({"a.txt", "b.txt"});
    spies_ = std::make_unique<CancelSpies>(Control<QPushButton>("TestButton"),
                                           Control<QPushButton>("CreateButton"));
  }
  // Types an extension that chooses files, which enables the start button.
  void EnableStart() {
    // setText emits textChanged just as typing does, so the window reacts without any key being
    // sent.
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("txt"));
    ASSERT_TRUE(Control("TestButton")->isEnabled());
  }
  // keyClick delivers to the widget it is given whether or not that widget has the focus, so the
  // focus is asserted first. A control that refused it would otherwise pass unnoticed.
  void PressEscOn(const char* name, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* control = Control(name);
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control) << name;
    QTest::keyClick(control, Qt::Key_Escape, modifiers);
  }
  std::unique_ptr<CancelSpies> spies_;
};

// Every control that can hold the focus while the start button is disabled.
const std::vector<const char*> kFocusable = {"Edit1",        "DriveComboBox1", "DirectoryListBox1",
                                             "btnBrowse",    "FileListBox1",   "CreateButton",
                                             "SelectButton", "Edit2",          "Edit3",
                                             "RadioButton1", "CheckBox1",      "CheckBox2"};

TEST_P(Escape, PressesHelpWhileTheStartButtonIsDisabled) {
  OpenWithSpies();
  PressEscOn(GetParam());
  EXPECT_EQ(spies_->start.count(), 0);
  EXPECT_EQ(spies_->help.count(), 1);
}

TEST_P(Escape, DoesNothingWithAModifierHeld) {
  OpenWithSpies();
  // The three presses go to the same window and the counts add up, so a zero afterwards clears all
  // three modifiers.
  for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
    PressEscOn(GetParam(), modifier);
  EXPECT_EQ(spies_->start.count(), 0);
  EXPECT_EQ(spies_->help.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(FromEveryControl, Escape, ::testing::ValuesIn(kFocusable), RowName());

// GoogleTest does not let TEST_P and TEST_F share a suite, so the unparameterised tests need a
// class of their own. GetParam has no value in them.
class EscapeWithStart : public Escape {};

TEST_F(EscapeWithStart, PressesTheStartButtonWhenItIsEnabled) {
  OpenWithSpies();
  EnableStart();
  PressEscOn("Edit3");
  EXPECT_EQ(spies_->start.count(), 1);
  EXPECT_EQ(spies_->help.count(), 0);
  // The run took place: the two files have their new names.
  EXPECT_TRUE(folder_.Has("aaa-000.txt"));
  // The boxes start with the identifier "aaa-", width 3 and start 0, so the second file gets
  // number 1, padded to 001.
  EXPECT_TRUE(folder_.Has("aaa-001.txt"));
}

TEST_F(EscapeWithStart, LeavesTheOpenDriveListToItsOwnEsc) {
  // The extension box is still empty, so the start button is disabled and help is the button a
  // leaked Esc would press.
  OpenWithSpies();
  auto* drives = Control<QComboBox>("DriveComboBox1");
  drives->showPopup();
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  // The key goes to the popup, not to the combo box, since an open popup is what receives the
  // keyboard.
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(spies_->start.count(), 0);
  EXPECT_EQ(spies_->help.count(), 0);
}

class Enter : public WindowFixture<> {};

TEST_F(Enter, PressesOnlyTheFocusedButtonAndOnlyWithoutModifiers) {
  OpenWindow();
  auto* help = Control<QPushButton>("CreateButton");
  auto* exit = Control<QPushButton>("SelectButton");
  EXPECT_FALSE(help->isDefault());
  EXPECT_FALSE(exit->isDefault());
  QSignalSpy help_clicks(help, &QPushButton::clicked);
  QSignalSpy exit_clicks(exit, &QPushButton::clicked);

  // No default button: Enter in a box presses nothing.
  Control("Edit3")->setFocus();
  // Sent to whatever holds the focus, as a real key press would be.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(help_clicks.count(), 0);

  help->setFocus();
  for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
    QTest::keyClick(help, Qt::Key_Return, modifier);
  EXPECT_EQ(help_clicks.count(), 0);
  QTest::keyClick(help, Qt::Key_Return);
  EXPECT_EQ(help_clicks.count(), 1);
  // The keypad's Enter always carries KeypadModifier, which must not count as a held modifier. The
  // count is cumulative: 1 from Return, now 2.
  QTest::keyClick(help, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(help_clicks.count(), 2);
  EXPECT_EQ(exit_clicks.count(), 0);
}

}  // namespace
}  // namespace kestrova::testing

namespace kestrova::testing {
namespace {

class UndoKey : public WindowFixture<> {};

// Ctrl+Z in a folder where no run was made says so, as --undo words it, in
// one short box, and leaves the focus and the files where they were.
TEST_F(UndoKey, WithNothingToUndoSaysSoInOneShortBox) {
  OpenWindow({"a.txt", "b.txt"});
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  const auto before = folder_.Names();
  // Holds copies of what the box showed, because the checks run after the box has been answered.
  struct Shown {
    QString title, text;
    QMessageBox::Icon icon;
    QStringList buttons;
  };
  std::vector<Shown> shown;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    QStringList buttons;
    for (QAbstractButton* button : box.buttons()) buttons << button->text();
    shown.push_back({box.windowTitle(), box.text(), box.icon(), buttons});
    return QMessageBox::Ok;
  });
  QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier);

  // An assertion that stops the test, since the lines below index shown[0].
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("这个文件夹中没有可撤销的更名。"));
  EXPECT_EQ(shown[0].title, QStringLiteral("Kestrova"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(shown[0].buttons, QStringList{QStringLiteral("确定")});
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(folder_.Names(), before);
}

}  // namespace
}  // namespace kestrova::testing
