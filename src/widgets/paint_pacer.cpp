/*
 * Measures the time since the last paint against a fixed interval; the caller reports each paint
 * through Painted(), which restarts the wait.
 */
#include "widgets/paint_pacer.h"

#include <utility>

#include "platform/coarse_clock.h"

namespace kestrova::widgets {

PaintPacer::PaintPacer(std::chrono::nanoseconds paint_interval, Clock clock)
    : interval_(paint_interval), clock_(std::move(clock)) {}

std::chrono::nanoseconds PaintPacer::CoarseNow() {
  return platform::CoarseMonotonicNow();
}

bool PaintPacer::IsDueNow() const {
  // Before the first paint the flag decides alone and the clock is not read.
  return !painted_ || clock_() - painted_at_ >= interval_;
}

void PaintPacer::Painted() {
  painted_ = true;
  painted_at_ = clock_();
}

}  // namespace kestrova::widgets
