#include "widgets/ProgressBar.h"

#include <algorithm>
#include <utility>

namespace kestrova::widgets {

ProgressBar::Run::Run(ProgressBar& bar, std::function<void()> at_paint) : bar_(bar) {
  bar_.in_run_ = true;
  bar_.at_paint_ = std::move(at_paint);
}

ProgressBar::Run::~Run() {
  bar_.in_run_ = false;
  bar_.at_paint_ = nullptr;
  // Whoever looks once the run is over sees the rule's own position.
  bar_.show_rule();
}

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
  if (!in_run_) show_rule();
}

void ProgressBar::SetStep(std::int32_t step) {
  rule_.SetStep(step);
}

void ProgressBar::AdvanceBy(std::int32_t amount) {
  rule_.AdvanceBy(amount);
  afterStep();
}

void ProgressBar::StepIt() {
  rule_.StepIt();
  afterStep();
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

// The run holds the UI thread, so no paint event would come before it ends:
// the bar paints itself when the interval has passed.
void ProgressBar::afterStep() {
  const bool due = !since_paint_.isValid() || since_paint_.elapsed() >= kRepaintIntervalMs;
  if (!in_run_) {
    show_rule();
    if (due) repaint();
    return;
  }
  if (!due) return;
  show_rule();
  repaint();
  // A bar that cannot paint (hidden) would otherwise be due at every step.
  since_paint_.start();
  if (at_paint_) at_paint_();
}

}  // namespace kestrova::widgets
