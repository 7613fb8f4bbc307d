#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

#include "engine/rename_run.h"
#include "platform/errno_reason.h"
#include "platform/listed_folder.h"

namespace kestrova::platform::posix {

// The system calls behind the no-replace rename, so that tests can make them
// fail the way particular file systems do, or act between them.
struct RenameCalls {
  int (*renameat2)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                   unsigned int flags);
  int (*linkat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
  int (*unlinkat)(int dirfd, const char* path, int flags);
  int (*fstatat)(int dirfd, const char* path, struct stat* buf, int flags);
  int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
  int (*renameat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath);
  // Whether fs.protected_hardlinks is on, so that a link to another user's
  // file may be refused with EPERM on any file system.
  bool (*hardlinks_protected)();
};

RenameCalls SystemRenameCalls();

// renameat2(RENAME_NOREPLACE); where the file system refuses the flag,
// linkat() + unlinkat(); where it has no hard links, the new name reserved
// with an exclusive create and the file renamed over that placeholder. All
// relative to the folder's descriptor; errno maps to engine::FileError.
std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls);

}  // namespace kestrova::platform::posix
