#pragma once

#include <chrono>

namespace kestrova::platform {

// A monotonic time that costs a few nanoseconds to read and is a few
// milliseconds coarse (the system's tick): cheap enough to read at each of a
// run's two million steps, fine enough for a bar that paints every 50 ms.
std::chrono::nanoseconds CoarseMonotonicNow();
// How far the coarse clock may lag the precise one: its tick.
std::chrono::nanoseconds CoarseMonotonicTick();

}  // namespace kestrova::platform
