#pragma once

#include <memory>
#include <string>

#ifndef _WIN32
#include <sys/types.h>

#include "platform/posix/unique_fd.h"
#endif

namespace kestrova::platform {

// A folder held open while its files are listed and while they are renamed,
// so that what is done to them happens in that very folder, wherever its path
// leads by then. Between the two only its identity is kept: a removable
// volume the window shows can still be unmounted.
class ListedFolder {
 public:
  // Opens the folder at `path` (a link to a folder is followed, as a user
  // entering it would); error() tells why when it could not be opened (errno
  // on Linux, the system's error code on Windows).
  static std::shared_ptr<const ListedFolder> Open(const std::string& path);

  // The same folder, closed: its path and identity only.
  std::shared_ptr<const ListedFolder> Identity() const;
  // Opens the path again for work in the folder. The result is still at its
  // path only while the path leads to this very folder.
  std::shared_ptr<const ListedFolder> Reopen() const;

  const std::string& path() const { return path_; }
  int error() const { return error_; }
  bool ok() const { return error_ == 0; }
#ifndef _WIN32
  // The open folder, for the calls relative to it; -1 when it is not open.
  int fd() const {
    return fd_.get();
  }
#endif

  // Whether the folder is open, and it and its path are the folder listed:
  // the same device and inode (on Windows: the same volume serial number and
  // file index).
  bool IsStillAtItsPath() const;

#ifdef _WIN32
  // The folder's identity, as the journal records it.
  unsigned long volume_serial() const {
    return volume_serial_;
  }
  unsigned long long file_index() const {
    return file_index_;
  }

  ~ListedFolder();
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;
#endif

 private:
  ListedFolder() = default;

  std::string path_;
  int error_ = 0;
#ifdef _WIN32
  // Windows renames by path only, so the folder is held open without sharing
  // its delete (Windows then refuses to move, rename or remove it while it is
  // held, and the handle keeps its identity) and its path checked against it.
  void* handle_ = nullptr;
  unsigned long volume_serial_ = 0;
  unsigned long long file_index_ = 0;
#else
  posix::UniqueFd fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
#endif
};

}  // namespace kestrova::platform
