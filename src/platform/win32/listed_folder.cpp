#include "platform/listed_folder.h"

#include <windows.h>

#include "platform/win32/listed_folder_handle.h"
#include "platform/win32/long_path.h"

namespace kestrova::platform {

namespace {

// The folder held while it is listed and renamed in. Its delete is not
// shared, so Windows refuses to move, rename or delete it meanwhile; reading
// and writing are, so files in it can still be opened and renamed. (A handle
// that asks for no access at all would not count: its sharing is not checked.)
win32::UniqueHandle HoldFolder(const std::string& path) {
  return win32::UniqueHandle(CreateFileW(win32::LongPath(path).c_str(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder at a path, opened for its identity only: no access asked for,
// every kind of sharing allowed.
win32::UniqueHandle OpenForIdentity(const std::string& path) {
  return win32::UniqueHandle(CreateFileW(
      win32::LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool ReadIdentity(HANDLE handle, ListedFolder::Id& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  id.volume = info.dwVolumeSerialNumber;
  id.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

ListedFolder::ListedFolder() = default;
ListedFolder::~ListedFolder() = default;

std::shared_ptr<const ListedFolder> ListedFolder::Open(const std::string& path) {
  std::shared_ptr<ListedFolder> folder(new ListedFolder);
  folder->path_ = path;
  win32::UniqueHandle held = HoldFolder(path);
  Id id;
  if (!held || !ReadIdentity(held.get(), id)) {
    folder->error_ = int(GetLastError());
    if (folder->error_ == 0) folder->error_ = ERROR_PATH_NOT_FOUND;
    return folder;
  }
  folder->id_ = id;
  folder->handle_ = std::make_unique<Handle>(Handle{std::move(held)});
  return folder;
}

bool ListedFolder::IsStillAtItsPath() const {
  if (!handle_) return false;
  const auto listed = [this](HANDLE handle) {
    Id id;
    return ReadIdentity(handle, id) && id == id_;
  };
  const win32::UniqueHandle now = OpenForIdentity(path_);
  return listed(handle_->held.get()) && now && listed(now.get());
}

}  // namespace kestrova::platform
