#pragma once

#include <chrono>
#include <functional>

namespace kestrova::widgets {

// Tells at each step of a run whether the bar's next paint is due. A run of a
// million files steps two million times, so the clock it reads is the
// system's coarse one, which costs a few nanoseconds rather than the precise
// clock's thirty; it is still read at every step, so that however slow the
// steps turn (on a network folder a rename can take a tenth of a second) a
// due paint, and the window's answer to its manager, wait for one step at most.
class PaintPacer {
 public:
  // A monotonic time; the seam through which tests drive the pacer.
  using Clock = std::function<std::chrono::nanoseconds()>;

  explicit PaintPacer(std::chrono::nanoseconds paint_interval, Clock clock = CoarseNow);

  // Whether the paint interval has passed; cheap enough to ask at every step.
  bool IsDueNow() const;
  // The bar has just painted: the interval starts over.
  void Painted();

  static std::chrono::nanoseconds CoarseNow();

 private:
  std::chrono::nanoseconds interval_;
  Clock clock_;
  bool painted_ = false;  // nothing painted yet: the first step is due
  std::chrono::nanoseconds painted_at_{};
};

}  // namespace kestrova::widgets
