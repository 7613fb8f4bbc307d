#include "platform/listed_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kestrova::platform {

std::shared_ptr<const ListedFolder> ListedFolder::Open(const std::string& path) {
  std::shared_ptr<ListedFolder> folder(new ListedFolder);
  folder->path_ = path;
  folder->fd_ = posix::UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder->fd_ || fstat(folder->fd_.get(), &st) != 0) {
    folder->error_ = errno;
    folder->fd_ = posix::UniqueFd();
    return folder;
  }
  folder->device_ = st.st_dev;
  folder->inode_ = st.st_ino;
  return folder;
}

bool ListedFolder::IsStillAtItsPath() const {
  if (!fd_) return false;
  struct stat st {};
  return stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

}  // namespace kestrova::platform
