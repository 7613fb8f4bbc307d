#pragma once

#include <chrono>
#include <functional>

namespace kestrova::platform {

// Tells at each step of long work whether something paced (the bar's paint,
// the window's answer to its manager) is due. A run of a million files steps
// two million times, so the clock it reads at each step is the system's
// coarse one, which costs a few nanoseconds rather than the precise clock's
// thirty; it is still read at every step, so that however slow the steps
// turn (on a network folder a rename can take a tenth of a second) what is
// due waits for one step at most. The coarse clock can lag by more than its
// tick (by two on a virtual machine), so once it tells the interval has
// passed, the precise clock has the last word: what is paced never comes
// sooner than its interval after the last time.
class IntervalPacer {
 public:
  // A monotonic time; the seam through which tests drive the pacer.
  using Clock = std::function<std::chrono::nanoseconds()>;

  // Due at once until first done (a bar's first step paints), or only an
  // interval after it was made.
  enum class Start { Due, AfterAnInterval };

  // Without clocks, the system's coarse and precise ones; with one, that
  // clock for both.
  explicit IntervalPacer(std::chrono::nanoseconds interval, Start start = Start::Due,
                         Clock coarse = {}, Clock precise = {});

  // Whether the interval has passed; cheap enough to ask at every step.
  bool IsDueNow() const;
  // What was paced has just been done: the interval starts over.
  void Done();

  static std::chrono::nanoseconds CoarseNow();
  static std::chrono::nanoseconds PreciseNow();

 private:
  std::chrono::nanoseconds interval_;
  Clock coarse_;
  Clock precise_;
  bool done_ = false;  // nothing done yet
  std::chrono::nanoseconds done_at_{};
  std::chrono::nanoseconds done_precisely_at_{};
};

}  // namespace kestrova::platform
