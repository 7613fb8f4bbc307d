#pragma once

#include <sys/stat.h>

#include <memory>

#include "engine/rename_run.h"

namespace kestrova::platform::posix {

// The system calls behind the no-replace rename, so that tests can make them
// fail the way particular file systems do.
struct RenameCalls {
  int (*renameat2)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                   unsigned int flags);
  int (*link)(const char* oldpath, const char* newpath);
  int (*unlink)(const char* path);
  int (*fstatat)(int dirfd, const char* path, struct stat* buf, int flags);
  int (*rename)(const char* oldpath, const char* newpath);
};

RenameCalls SystemRenameCalls();

// renameat2(RENAME_NOREPLACE); where the file system refuses the flag,
// link() + unlink(); where it has no hard links, a no-follow existence test
// and rename(). errno of the calls maps to engine::RenameError.
std::unique_ptr<engine::Renamer> MakeNoReplaceRenamer(const RenameCalls& calls);

engine::RenameResult ResultFromErrno(int error);

}  // namespace kestrova::platform::posix
