#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrova::widgets {

// Tells at each step of a run whether the bar's next paint is due, without
// reading the clock at every step: a run of a million files steps two
// million times, and a clock read costs more than the step itself.
//
// The clock is read every stride() steps, and the stride follows the pace of
// the steps so that reads stay about kReadInterval apart: fast steps (a
// rename on a local disk takes microseconds) are read a few dozen at a time,
// slow ones (on a network folder a rename can take 10 ms) one by one. The
// stride shrinks at once when the steps slow down, but grows at most twofold
// per read and never past kMaxStride: should the steps turn slow all at once
// (the check pass runs at memory speed, the renames at the folder's), at most
// kMaxStride slow steps go by before a read, well within the second the
// window manager waits for an answer even at 10 ms a step.
class PaintPacer {
 public:
  // A monotonic time; the seam through which tests drive the pacer.
  using Clock = std::function<std::chrono::nanoseconds()>;
  static constexpr std::chrono::nanoseconds kReadInterval = std::chrono::milliseconds(1);
  static constexpr std::int64_t kMaxStride = 32;

  explicit PaintPacer(std::chrono::nanoseconds paint_interval, Clock clock = SteadyNow);

  // Called once per step: whether the paint interval has passed, as the
  // clock last read says.
  bool StepIsDue() {
    if (--until_read_ > 0) return false;
    return Read();
  }
  // Whether the paint interval has passed, reading the clock now.
  bool IsDueNow();
  // The bar has just painted: the interval starts over.
  void Painted();
  // Steps follow again after time that was not theirs (a pause, or the
  // window's own events): the next step reads the clock, and the pace is
  // measured from now.
  void Resume();

  std::int64_t stride() const { return stride_; }

  static std::chrono::nanoseconds SteadyNow();

 private:
  bool Read();
  bool IsDueAt(std::chrono::nanoseconds now) const;

  std::chrono::nanoseconds interval_;
  Clock clock_;
  bool painted_ = false;  // nothing painted yet: the first step is due
  std::chrono::nanoseconds painted_at_{};
  std::chrono::nanoseconds last_read_{};
  std::int64_t stride_ = 1;
  std::int64_t counted_ = 1;     // the steps between the last read and the next
  std::int64_t until_read_ = 1;  // of which this many are still to come
};

}  // namespace kestrova::widgets
