#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

#include "engine/progress_rule.h"

namespace kestrova::widgets {

// A progress bar that follows the standard control's step rule (a step past
// the maximum starts over at the minimum). During a run, which holds the UI
// thread, it repaints itself at most every 50 ms.
class ProgressBar : public QProgressBar, public engine::ProgressIndicator {
  Q_OBJECT

 public:
  static constexpr int kRepaintIntervalMs = 50;

  explicit ProgressBar(QWidget* parent = nullptr);

  const engine::ProgressRule& rule() const { return rule_; }
  void setPosition(int position);

  void SetMaximum(std::int32_t maximum) override;
  void SetStep(std::int32_t step) override;
  void AdvanceBy(std::int32_t amount) override;
  void StepIt() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show_rule();
  void paintWhenDue();

  engine::ProgressRule rule_;
  QElapsedTimer since_paint_;
};

}  // namespace kestrova::widgets
