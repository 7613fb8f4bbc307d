#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "engine/rename_run.h"
#include "platform/listed_folder.h"

namespace kestrova::platform::win32 {

// The system call behind the no-replace rename, so that tests can make it
// fail the way particular volumes do.
struct RenameCalls {
  BOOL(WINAPI* move_file)(LPCWSTR from, LPCWSTR to, DWORD flags);
};

RenameCalls SystemRenameCalls();

// MoveFileExW without MOVEFILE_REPLACE_EXISTING, on paths formed from the
// listed folder's path (whose identity the run checks first); the system's
// error code maps to engine::RenameError.
std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls);

engine::RenameResult ResultFromError(DWORD error);
// The system's own words for an error, in the user's language, as UTF-8.
std::string SystemMessage(DWORD error);

}  // namespace kestrova::platform::win32
