#pragma once

namespace kestrova::platform {

// How whoever started the program asked its first window to be shown: a
// shortcut's "Run: Maximized" or "Minimized", `start /max` or `start /min`
// on Windows. Linux has no such request: always Normal there.
enum class ShowState { Normal, Maximized, Minimized };
ShowState StartShowState();

}  // namespace kestrova::platform
