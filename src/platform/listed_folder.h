#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/journal.h"

namespace kestrova::platform {

// A folder held open while its files are listed and while they are renamed,
// so that what is done to them happens in that very folder, wherever its path
// leads by then. Between the two only its identity is kept: a removable
// volume the window shows can still be unmounted.
class ListedFolder {
 public:
  // Which folder it is: its volume and its number there (the device and
  // inode on Linux, the volume serial number and file index on Windows).
  using Id = engine::FolderId;
  // The folder as the system holds it open; each system's files know what it is.
  struct Handle;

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
  // The folder as it was listed; zero when it could not be opened.
  const Id& id() const { return id_; }
  // The open folder; null when it is not open.
  const Handle* handle() const { return handle_.get(); }

  // Whether the folder is open, and it and its path are the folder listed.
  bool IsStillAtItsPath() const;

  ~ListedFolder();
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;

 private:
  ListedFolder();

  std::string path_;
  int error_ = 0;
  Id id_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace kestrova::platform
