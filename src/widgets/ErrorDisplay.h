#pragma once

#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "engine/integer_text.h"
#include "platform/name_text.h"

class QWidget;

namespace kestrova::widgets {

// Every message box of the program goes through Dialogs::exec, so that tests
// can look at each box and answer it instead of a person.
struct Dialogs {
  // Set by tests: receives the box, already filled in, in place of its modal
  // loop; what it returns is taken as the pressed button.
  static std::function<QMessageBox::StandardButton(QMessageBox&)> answer;
  static QMessageBox::StandardButton exec(QMessageBox& box);
};

// Lines of a box's text keep a gap between them: the Song face's bitmap
// strikes carry no leading of their own, and without one the lines of a
// message touch. The text becomes rich text saying so, shown exactly as
// written (markup in file names is escaped); KeepLineSpacing does this to
// a box's plain text just before it is shown.
inline constexpr int kLineSpacingPercent = 130;
QString SpacedLines(const QString& text);
void KeepLineSpacing(QMessageBox& box);

// A box is never wider than its screen: a word of its text too wide for it
// (a long file name in a report) is shortened in its middle, and the whole
// text is kept in the box's details. Lines break between words and Chinese
// characters as they are.
void FitToScreen(QMessageBox& box);

// A shown box is never taller than its screen: when `plain`, its text, would
// make it so (a report of long names that wrap), each line is shortened to
// one row in its middle and the last lines give way to "……"; the whole
// text is kept in the details.
void FitToScreenHeight(QMessageBox& box, const QString& plain);

// The modal error dialog: caption "Error", the critical icon, one "OK" that
// Enter and Esc both press, no wider than the screen, centred on it.
void ShowErrorDialog(const QString& text);

// A question with 是 and 否 (Enter: 是, Esc: 否); whether 是 was pressed.
bool AskYesNo(const QString& text);

// A short notice: the application title as caption, the information icon,
// one 确定 that Enter and Esc both press, centred on the screen.
void ShowNotice(const QString& text);

// The application's default display of an error that left a handler: the
// application title as caption, the critical icon, one OK button, and the
// message with "." added when its last character sorts after ".".
void ShowHandlerError(const QString& message);
QString HandlerErrorText(const QString& message);

// Runs a handler so that an error leaving it reaches ShowHandlerError and the
// event loop goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const engine::ConversionError& error) {
    const std::string& message = error.message();
    ShowHandlerError(platform::NameToText(message));
  } catch (const std::exception& error) {
    ShowHandlerError(platform::NameToText(error.what()));
  }
}

}  // namespace kestrova::widgets
