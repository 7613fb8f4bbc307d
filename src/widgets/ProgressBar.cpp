#include "widgets/ProgressBar.h"

#include <algorithm>

namespace kestrova::widgets {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  show_rule();
}

void ProgressBar::setPosition(int position) {
  rule_.SetPosition(position);
  show_rule();
}

void ProgressBar::SetMaximum(std::int32_t maximum) {
  rule_.SetMaximum(maximum);
  show_rule();
}

void ProgressBar::SetStep(std::int32_t step) {
  rule_.SetStep(step);
}

void ProgressBar::AdvanceBy(std::int32_t amount) {
  rule_.AdvanceBy(amount);
  show_rule();
  paintWhenDue();
}

void ProgressBar::StepIt() {
  rule_.StepIt();
  show_rule();
  paintWhenDue();
}

void ProgressBar::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  since_paint_.start();
}

void ProgressBar::show_rule() {
  // Qt draws an equal minimum and maximum as a busy bar; the rule's empty
  // range is an empty bar.
  const int minimum = rule_.minimum();
  setRange(minimum, std::max(rule_.maximum(), minimum + 1));
  setValue(rule_.position());
}

// The run holds the UI thread, so no paint event would come before it ends;
// painting here, never processing events, keeps the run free of input.
void ProgressBar::paintWhenDue() {
  if (since_paint_.isValid() && since_paint_.elapsed() < kRepaintIntervalMs) return;
  repaint();
}

}  // namespace kestrova::widgets
