/*
 * Maps the show command the process was started with to a ShowState, treating every value it does
 * not list as Normal.
 */
#include "platform/show_state.h"

#include <windows.h>

namespace kestrova::platform {

ShowState StartShowState() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  // Without this flag, wShowWindow carries no request.
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return ShowState::Normal;
  switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED:
      return ShowState::Maximized;
    // What a shortcut's "Minimized" and `start /min` ask for.
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      return ShowState::Minimized;
    default:
      return ShowState::Normal;
  }
}

}  // namespace kestrova::platform
