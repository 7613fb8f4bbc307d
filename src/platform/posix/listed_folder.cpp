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

std::shared_ptr<const ListedFolder> ListedFolder::Identity() const {
  std::shared_ptr<ListedFolder> closed(new ListedFolder);
  closed->path_ = path_;
  closed->error_ = error_;
  closed->device_ = device_;
  closed->inode_ = inode_;
  return closed;
}

std::shared_ptr<const ListedFolder> ListedFolder::Reopen() const {
  std::shared_ptr<const ListedFolder> again = Open(path_);
  if (!ok() || !again->ok()) return again;
  // What is open is compared against what was listed, not against itself.
  auto listed = std::const_pointer_cast<ListedFolder>(again);
  listed->device_ = device_;
  listed->inode_ = inode_;
  return listed;
}

bool ListedFolder::IsStillAtItsPath() const {
  if (!fd_) return false;
  const auto same = [this](const struct stat& st) {
    return st.st_dev == device_ && st.st_ino == inode_;
  };
  struct stat open_folder {};
  struct stat at_path {};
  return fstat(fd_.get(), &open_folder) == 0 && same(open_folder) &&
         stat(path_.c_str(), &at_path) == 0 && same(at_path);
}

}  // namespace kestrova::platform
