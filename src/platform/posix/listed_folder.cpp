/*
 * Opens a folder once and keeps its descriptor with the device and inode numbers it had, so a
 * later check can tell whether the path still leads there.
 */
#include "platform/listed_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/listed_folder_handle.h"

namespace kestrova::platform {
namespace {

ListedFolder::Id IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

ListedFolder::ListedFolder() = default;
ListedFolder::~ListedFolder() = default;

std::shared_ptr<const ListedFolder> ListedFolder::Open(const std::string& path) {
  std::shared_ptr<ListedFolder> folder(new ListedFolder);
  folder->path_ = path;
  posix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  // When open fails, fstat is skipped, so errno still holds the reason from open.
  if (!fd || fstat(fd.get(), &st) != 0) {
    folder->error_ = errno;
    return folder;
  }
  folder->id_ = IdOf(st);
  folder->handle_ = std::make_unique<Handle>(Handle{std::move(fd)});
  return folder;
}

// The open descriptor keeps the inode number from being reused, so a folder made anew at the path
// compares unequal.
bool ListedFolder::IsStillAtItsPath() const {
  if (!handle_) return false;
  struct stat open_folder {};
  struct stat at_path {};
  return fstat(handle_->fd.get(), &open_folder) == 0 && IdOf(open_folder) == id_ &&
         stat(path_.c_str(), &at_path) == 0 && IdOf(at_path) == id_;
}

}  // namespace kestrova::platform
