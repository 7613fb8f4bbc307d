#pragma once

#include <chrono>

namespace kestrova::platform {

// A monotonic time that costs a few nanoseconds to read and is a few
// milliseconds coarse (the system's tick): cheap enough to read at each of a
// run's two million steps, fine enough for a bar that paints every 50 ms.
std::chrono::nanoseconds CoarseMonotonicNow();

}  // namespace kestrova::platform
