#pragma once

#include <memory>

#include "engine/rename_run.h"
#include "platform/listed_folder.h"

namespace kestrova::platform {

// The system's rename that never replaces an existing file, relative to the
// listed folder, with a reason for each failure.
std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder);

}  // namespace kestrova::platform
