#pragma once

#include <memory>

#include "engine/rename_run.h"

namespace kestrova::platform {

// The system's rename that never replaces an existing file, with a reason for
// each failure.
std::unique_ptr<engine::Renamer> MakeNoReplaceRenamer();

}  // namespace kestrova::platform
