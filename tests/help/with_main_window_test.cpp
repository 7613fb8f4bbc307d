// The help window together with the real main window: opening it, closing it,
// and the main window taking no input meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <string>

#include "Help.h"
#include "support/row_name.h"
#include "support/window_fixture.h"

namespace kestrova::testing {
namespace {

// Adds the help window to a window fixture. Base lets both plain and parameterised tests use the
// same helpers, and because it is a template parameter, inherited members have to be reached
// through this->.
template <typename Base = ::testing::Test>
class WithHelp : public WindowFixture<Base> {
 protected:
  // The main window has to exist first, because the help window is built on it and then handed
  // back to it.
  void Open() {
    this->OpenWindow({"a.txt", "b.txt"});
    help_ = new TForm2(this->window_.get());
    this->window_->setHelpWindow(help_);
  }
  // The main window is blocked by the modal help window, not disabled, so
  // it keeps its look.
  void ExpectHelpOpen() {
    EXPECT_TRUE(help_->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), help_.data());
    EXPECT_TRUE(this->window_->isEnabled());
    // Activation comes from the window system some time after the window is shown, so it is waited
    // for and not just read.
    EXPECT_TRUE(QTest::qWaitForWindowActive(help_));
  }
  void ExpectHelpClosed() {
    // Stops here if the window object was deleted, since the next line reads through the pointer.
    // An ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_FALSE(help_.isNull());
    EXPECT_FALSE(help_->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(this->window_.get()));
  }

  // Turns null by itself when the window is deleted, so a check can tell a hidden window from a
  // destroyed one.
  QPointer<TForm2> help_;
};

// One user action to run as a test case. It gets both windows, so the opening and the closing
// suites can share the type, and a lambda used here can capture nothing.
struct Way {
  const char* name;
  void (*act)(QWidget& main, TForm2& help);
  friend void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }
};

class Opening : public WithHelp<::testing::TestWithParam<Way>> {};

TEST_P(Opening, ShowsTheHelpModalToTheMainWindow) {
  Open();
  ASSERT_FALSE(Control("TestButton")->isEnabled()) << "no extension typed yet";
  GetParam().act(*window_, *help_);
  ExpectHelpOpen();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Opening,
    ::testing::Values(Way{"HelpButton",
                          [](QWidget& main, TForm2&) {
                            QTest::mouseClick(main.findChild<QPushButton*>("CreateButton"),
                                              Qt::LeftButton);
                          }},
                      Way{"EscWhileStartIsDisabled",
                          [](QWidget& main, TForm2&) {
                            QTest::keyClick(main.findChild<QLineEdit*>("Edit3"), Qt::Key_Escape);
                          }}),
    RowName());

class Closing : public WithHelp<::testing::TestWithParam<Way>> {};

TEST_P(Closing, GivesTheMainWindowBackInFront) {
  Open();
  // The click has to return with the help still open. A handler that ran its own event loop would
  // hold the test here until the window closed.
  QTest::mouseClick(Control<QPushButton>("CreateButton"), Qt::LeftButton);
  ExpectHelpOpen();
  GetParam().act(*window_, *help_);
  ExpectHelpClosed();
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Values(Way{"OkButton",
                                               [](QWidget&, TForm2& help) {
                                                 QTest::mouseClick(
                                                     help.findChild<QPushButton*>("Button1"),
                                                     Qt::LeftButton);
                                               }},
                                           Way{"CloseButton",
                                               [](QWidget&, TForm2& help) { help.close(); }}),
                         RowName());

class WhileHelpIsOpen : public WithHelp<> {};

TEST_F(WhileHelpIsOpen, TheMainWindowTakesNoClicksOrKeys) {
  Open();
  auto* identifier = Control<QLineEdit>("Edit3");
  const QString before = identifier->text();
  QTest::mouseClick(Control<QPushButton>("CreateButton"), Qt::LeftButton);
  ExpectHelpOpen();

  auto* extension = Control<QLineEdit>("Edit2");
  // Set from code, which a modal window does not block, so there is a known text that the later
  // click could wipe out.
  extension->setText(QStringLiteral("txt"));
  // Keys through the window system, as a person types them.
  QWindow* window = window_->windowHandle();
  // Keys sent to the window go to its focus widget. Without the focus here, an unchanged text
  // would say nothing about this box.
  identifier->setFocus();
  for (char key : {'x', 'y', 'z'}) QTest::keyClick(window, key);
  QTest::keyClick(window, Qt::Key_Escape);
  const auto click = [&](QWidget* control) {
    // A click on the QWindow takes window coordinates, so the control's centre is mapped first.
    // Sending it to the control itself would pass by the modal block.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      control->mapTo(window_.get(), control->rect().center()));
  };
  click(Control<QPushButton>("SelectButton"));
  // A click into the extension box once emptied it even then.
  click(extension);
  EXPECT_EQ(identifier->text(), before);
  EXPECT_EQ(extension->text(), QStringLiteral("txt"));
  EXPECT_TRUE(window_->isVisible()) << "the exit button must not work";
  // QWidget::close returns whether the window was closed, so false means that the request was
  // refused.
  EXPECT_FALSE(window_->close()) << "nor the title bar's close button";
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(help_->isVisible());
  EXPECT_TRUE(help_->isEnabled());

  // The same input works once the help window is closed.
  QTest::mouseClick(help_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  ExpectHelpClosed();
  identifier->setFocus();
  // Puts the cursor at the end and drops any selection, so the typed letters are appended and
  // replace nothing.
  identifier->end(false);
  for (char key : {'x', 'y', 'z'}) QTest::keyClick(window, key);
  // Shows that such keys do arrive when nothing blocks them, so the unchanged text above was the
  // modal window's doing.
  EXPECT_EQ(identifier->text(), before + QStringLiteral("xyz"));
}

}  // namespace
}  // namespace kestrova::testing
