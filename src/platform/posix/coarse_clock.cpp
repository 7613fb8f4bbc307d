#include "platform/coarse_clock.h"

#include <time.h>

namespace kestrova::platform {

std::chrono::nanoseconds CoarseMonotonicNow() {
  timespec now{};
  // The coarse clock is read from memory the kernel keeps up to date, with no
  // hardware counter; a kernel without it falls back to the precise one.
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace kestrova::platform
