#pragma once

#include <windows.h>

#include "platform/listed_folder.h"
#include "platform/win32/unique_handle.h"

namespace kestrova::platform {

struct ListedFolder::Handle {
  win32::UniqueHandle held;
};

namespace win32 {

// The held folder, for the calls relative to it; INVALID_HANDLE_VALUE when it
// is not open.
inline HANDLE FolderHandle(const ListedFolder& folder) {
  return folder.handle() != nullptr ? folder.handle()->held.get() : INVALID_HANDLE_VALUE;
}

}  // namespace win32
}  // namespace kestrova::platform
