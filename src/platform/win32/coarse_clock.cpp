#include "platform/coarse_clock.h"

#include <windows.h>

namespace kestrova::platform {

std::chrono::nanoseconds CoarseMonotonicNow() {
  // The tick count is read from memory the system keeps up to date.
  return std::chrono::milliseconds(GetTickCount64());
}

}  // namespace kestrova::platform
