#pragma once

#include <chrono>
#include <functional>

namespace kestrova::platform {

// Tells at each step of long work whether something paced (the bar's paint,
// the window's answer to its manager) is due. A run of a million files steps
// two million times, so the clock it reads is the system's coarse one, which
// costs a few nanoseconds rather than the precise clock's thirty; it is still
// read at every step, so that however slow the steps turn (on a network
// folder a rename can take a tenth of a second) what is due waits for one
// step at most.
class IntervalPacer {
 public:
  // A monotonic time; the seam through which tests drive the pacer.
  using Clock = std::function<std::chrono::nanoseconds()>;

  // Due at once until first done (a bar's first step paints), or only an
  // interval after it was made.
  enum class Start { Due, AfterAnInterval };

  explicit IntervalPacer(std::chrono::nanoseconds interval, Start start = Start::Due,
                         Clock clock = CoarseNow);

  // Whether the interval has passed; cheap enough to ask at every step.
  bool IsDueNow() const;
  // What was paced has just been done: the interval starts over.
  void Done();

  static std::chrono::nanoseconds CoarseNow();

 private:
  std::chrono::nanoseconds interval_;
  Clock clock_;
  bool done_ = false;  // nothing done yet
  std::chrono::nanoseconds done_at_{};
};

}  // namespace kestrova::platform
