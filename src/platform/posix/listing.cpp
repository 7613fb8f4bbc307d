#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/posix/listed_folder_handle.h"
#include "platform/posix/listing_entry.h"

namespace kestrova::platform {
namespace posix {

// Only links and file systems that do not fill d_type cost a stat.
EntryKind KindOfEntry(int folder_fd, const char* name, unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::File;
  }
  struct stat st {};
  if (fstatat(folder_fd, name, &st, 0) == 0) {
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
  }
  // The target cannot be reached: a dangling link is a file, an entry removed
  // since the folder was read is nothing.
  if (d_type == DT_LNK) return EntryKind::File;
  return fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? EntryKind::File
                                                                 : EntryKind::Gone;
}

}  // namespace posix

namespace {

using posix::EntryKind;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

ListingResult Read(const ListedFolder& folder, bool with_files, std::size_t expected_files = 0) {
  ListingResult result;
  result.listing.files.reserve(expected_files);
  if (!folder.ok()) {
    result.error = folder.error();
    return result;
  }
  // A reading of its own, so the folder's descriptor keeps no reading position.
  const int fd = openat(posix::FolderFd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    result.error = errno;
    close(fd);
    return result;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      result.error = errno;
      break;
    }
    // Hidden names, "." and ".." among them.
    if (entry->d_name[0] == '.') continue;
    switch (posix::KindOfEntry(fd, entry->d_name, entry->d_type)) {
      case EntryKind::File:
        if (with_files) result.listing.files.emplace_back(entry->d_name);
        break;
      case EntryKind::Folder:
        result.listing.folders.emplace_back(entry->d_name);
        break;
      case EntryKind::Gone:
        break;
    }
  }
  return result;
}

}  // namespace

ListingResult ListFolder(const std::string& folder) {
  return ListFolder(*ListedFolder::Open(folder));
}

ListingResult ListFolder(const ListedFolder& folder, std::size_t expected_files) {
  return Read(folder, true, expected_files);
}

ListingResult ListSubfolders(const std::string& folder) {
  return Read(*ListedFolder::Open(folder), false);
}

bool CanEnterFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool searchable = faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
  close(fd);
  return searchable;
}

}  // namespace kestrova::platform
