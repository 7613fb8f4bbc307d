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
  bar_.applyRule();
}

ProgressBar::ProgressBar(QWidget* parent, platform::IntervalPacer::Clock clock)
    : QProgressBar(parent),
      pacer_(std::chrono::milliseconds(kRepaintIntervalMs), platform::IntervalPacer::Start::Due,
             std::move(clock)) {
  setTextVisible(false);
  applyRule();
}

void ProgressBar::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  pacer_.Done();
}

void ProgressBar::applyRule() {
  // Qt draws an equal minimum and maximum as a busy bar; the rule's empty
  // range is an empty bar.
  const int minimum = rule_.minimum();
  setRange(minimum, std::max(rule_.maximum(), minimum + 1));
  setValue(rule_.position());
}

// The run holds the UI thread, so no paint event would come before it ends:
// the bar paints itself when the interval has passed.
void ProgressBar::ruleChanged(engine::ProgressRule::Change change) {
  const bool stepped = change == engine::ProgressRule::Change::Step;
  if (!in_run_) {
    applyRule();
    if (stepped && pacer_.IsDueNow()) repaint();
    return;
  }
  // A run's settings show with its first paint.
  if (!stepped || !pacer_.IsDueNow()) return;
  // Qt's bar repaints itself when the new value moves it far enough and
  // otherwise asks for a paint, which the window's events, handled next,
  // bring; a repaint of our own on top would paint the bar twice.
  applyRule();
  if (!at_paint_) repaint();
  // A bar that cannot paint (hidden) would otherwise be due at every step.
  pacer_.Done();
  if (at_paint_) at_paint_();
}

}  // namespace kestrova::widgets
