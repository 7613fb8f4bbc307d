#include "platform/coarse_clock.h"

#include <windows.h>

namespace kestrova::platform {

std::chrono::nanoseconds CoarseMonotonicNow() {
  // The tick count is read from memory the system keeps up to date.
  return std::chrono::milliseconds(GetTickCount64());
}

std::chrono::nanoseconds CoarseMonotonicTick() {
  // The system's timer interrupt, 15.6 ms unless a program asked for less.
  return std::chrono::milliseconds(16);
}

}  // namespace kestrova::platform
