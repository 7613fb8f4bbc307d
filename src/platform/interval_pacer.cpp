/*
 * Stamps each Done on two clocks, and IsDueNow measures the interval on each clock against its own
 * stamp.
 */
#include "platform/interval_pacer.h"

#include <utility>

#include "platform/coarse_clock.h"

namespace kestrova::platform {

IntervalPacer::IntervalPacer(std::chrono::nanoseconds interval, Start start, Clock coarse,
                             Clock precise)
    : interval_(interval) {
  // Chosen before `coarse` is moved from below, since it may copy it.
  if (!precise) precise = coarse ? coarse : Clock(PreciseNow);
  coarse_ = coarse ? std::move(coarse) : Clock(CoarseNow);
  precise_ = std::move(precise);
  // Reads both clocks, so they must be set by now.
  if (start == Start::AfterAnInterval) Done();
}

std::chrono::nanoseconds IntervalPacer::CoarseNow() {
  return CoarseMonotonicNow();
}

std::chrono::nanoseconds IntervalPacer::PreciseNow() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

bool IntervalPacer::IsDueNow() const {
  // At a 50 ms interval, 48 ms on the coarse clock ends the test without a precise read.
  return !done_ ||
         (coarse_() - done_at_ >= interval_ && precise_() - done_precisely_at_ >= interval_);
}

void IntervalPacer::Done() {
  done_ = true;
  done_at_ = coarse_();
  done_precisely_at_ = precise_();
}

}  // namespace kestrova::platform
