#pragma once

#include <QPixmap>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <chrono>
#include <functional>

#include "engine/progress_rule.h"
#include "platform/interval_pacer.h"

namespace kestrova::widgets {

// A progress bar drawn from its rule, the engine's model of the standard
// control (a step past the maximum starts over at the minimum): whatever
// moves the bar moves rule(). During a run, which holds the UI thread, it
// repaints itself at most every 50 ms.
class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  static constexpr int kRepaintIntervalMs = 50;

  // While one lives, the rule's steps reach Qt's widget only when a paint is
  // due: it is given the rule's range and value and repainted then, and once
  // when the run ends, since formatting and styling the bar at each of a
  // million steps would cost more than the renames. Then `at_paint` runs;
  // when given, it is to handle the window's events, which bring the paint
  // that Qt's bar asks for when it does not repaint itself at once.
  class Run {
   public:
    Run(ProgressBar& bar, std::function<void()> at_paint);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    ProgressBar& bar_;
  };

  // `clock` is the time the repaints are paced by; without one, the system's.
  explicit ProgressBar(QWidget* parent = nullptr, platform::IntervalPacer::Clock clock = {});

  engine::ProgressRule& rule() { return rule_; }
  const engine::ProgressRule& rule() const { return rule_; }
  void setPosition(int position) { rule_.SetPosition(position); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The style's own drawing of this bar, empty and full, made once for its
  // size and look. Each paint puts the full one over the empty one as far
  // as the bar is filled: the style draws its thin translucent lines a
  // pixel at a time, and Qt's painter hands fills of that many pieces to a
  // pool of threads and waits for them, at every paint of a run.
  struct Drawn {
    QPixmap empty;
    QPixmap full;
    QRect contents;  // where the style fills the bar
  };
  const Drawn& drawn();
  QPixmap drawnAs(const QStyleOptionProgressBar& option) const;
  void paintFromDrawings();
  void ruleChanged(engine::ProgressRule::Change change);
  void applyRule();

  platform::IntervalPacer pacer_;
  engine::ProgressRule rule_{[this](engine::ProgressRule::Change change) { ruleChanged(change); }};
  bool in_run_ = false;
  Drawn drawn_;
  std::function<void()> at_paint_;
};

}  // namespace kestrova::widgets
