#pragma once

#include "platform/listed_folder.h"
#include "platform/posix/unique_fd.h"

namespace kestrova::platform {

struct ListedFolder::Handle {
  posix::UniqueFd fd;
};

namespace posix {

// The open folder, for the calls relative to it; -1 when it is not open.
inline int FolderFd(const ListedFolder& folder) {
  return folder.handle() != nullptr ? folder.handle()->fd.get() : -1;
}

}  // namespace posix
}  // namespace kestrova::platform
