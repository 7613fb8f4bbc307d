#pragma once

#include <QMessageBox>
#include <functional>
#include <utility>

#include "widgets/ErrorDisplay.h"

namespace kestrova::testing {

// Answers every message box of the program while it lives, in place of a
// person, and puts back what answered before when it goes, so that no test's
// answer leaks into the next one.
class ScopedDialogAnswer {
 public:
  using Answer = std::function<QMessageBox::StandardButton(QMessageBox&)>;

  explicit ScopedDialogAnswer(Answer answer)
      : previous_(std::exchange(widgets::Dialogs::answer, std::move(answer))) {}
  ~ScopedDialogAnswer() { widgets::Dialogs::answer = std::move(previous_); }
  ScopedDialogAnswer(const ScopedDialogAnswer&) = delete;
  ScopedDialogAnswer& operator=(const ScopedDialogAnswer&) = delete;

 private:
  Answer previous_;
};

}  // namespace kestrova::testing
