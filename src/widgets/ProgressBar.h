#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <functional>

#include "engine/progress_rule.h"

namespace kestrova::widgets {

// A progress bar that follows the standard control's step rule (a step past
// the maximum starts over at the minimum). During a run, which holds the UI
// thread, it repaints itself at most every 50 ms.
class ProgressBar : public QProgressBar, public engine::ProgressIndicator {
  Q_OBJECT

 public:
  static constexpr int kRepaintIntervalMs = 50;

  // While one lives, the bar's steps move only its rule: Qt's widget is
  // given the rule's range and value, and repainted, only when a paint is
  // due and once when the run ends, since formatting and styling the bar
  // at each of a million steps would cost more than the renames. After each
  // of those paints `at_paint` runs.
  class Run {
   public:
    Run(ProgressBar& bar, std::function<void()> at_paint);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    ProgressBar& bar_;
  };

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
  void afterStep();

  engine::ProgressRule rule_;
  QElapsedTimer since_paint_;
  bool in_run_ = false;
  std::function<void()> at_paint_;
};

}  // namespace kestrova::widgets
