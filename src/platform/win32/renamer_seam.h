#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/rename_run.h"
#include "platform/listed_folder.h"

namespace kestrova::platform::win32 {

// The system call behind the no-replace rename, so that tests can make it
// fail the way particular volumes do: gives the open `file` the name `name`
// in `folder`, never replacing; ERROR_SUCCESS or the system's error code.
struct RenameCalls {
  DWORD (*rename_open_file)(HANDLE file, HANDLE folder, std::wstring_view name);
};

RenameCalls SystemRenameCalls();

// Renames through the listed folder's held handle: each file is opened
// relative to it and renamed there, so a folder moved or replaced after the
// run began cannot receive its renames. The system's error code maps to
// engine::FileError.
std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls);

// Removes the name `name` of the listed folder, through its held handle as
// the renames go.
engine::FileResult RemoveName(const ListedFolder& folder, const std::string& name);

engine::FileResult ResultFromError(DWORD error);
// The system's own words for an error, in the user's language, as UTF-8.
std::string SystemMessage(DWORD error);

}  // namespace kestrova::platform::win32
