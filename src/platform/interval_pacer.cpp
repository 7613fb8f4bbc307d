#include "platform/interval_pacer.h"

#include <utility>

#include "platform/coarse_clock.h"

namespace kestrova::platform {

IntervalPacer::IntervalPacer(std::chrono::nanoseconds interval, Start start, Clock clock)
    : interval_(interval), clock_(std::move(clock)) {
  if (start == Start::AfterAnInterval) Done();
}

std::chrono::nanoseconds IntervalPacer::CoarseNow() {
  return CoarseMonotonicNow();
}

bool IntervalPacer::IsDueNow() const {
  return !done_ || clock_() - done_at_ >= interval_;
}

void IntervalPacer::Done() {
  done_ = true;
  done_at_ = clock_();
}

}  // namespace kestrova::platform
