/*
 * Gives a constant answer, reading no arguments, environment or desktop state.
 */
#include "platform/show_state.h"

namespace kestrova::platform {

ShowState StartShowState() {
  return ShowState::Normal;
}

}  // namespace kestrova::platform
