#pragma once

#include "engine/rename_run.h"

namespace kestrova::platform {

// What this system's file names may not be, for the run to refuse before it
// renames anything.
engine::NameRules FileNameRules();

}  // namespace kestrova::platform
