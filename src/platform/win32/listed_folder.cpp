#include "platform/listed_folder.h"

#include <windows.h>

#include "platform/win32/long_path.h"
#include "platform/win32/unique_handle.h"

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

bool ReadIdentity(HANDLE handle, DWORD& serial, unsigned long long& index) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  serial = info.dwVolumeSerialNumber;
  index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

std::shared_ptr<const ListedFolder> ListedFolder::Open(const std::string& path) {
  std::shared_ptr<ListedFolder> folder(new ListedFolder);
  folder->path_ = path;
  win32::UniqueHandle handle = HoldFolder(path);
  DWORD serial = 0;
  unsigned long long index = 0;
  if (!handle || !ReadIdentity(handle.get(), serial, index)) {
    folder->error_ = int(GetLastError());
    if (folder->error_ == 0) folder->error_ = ERROR_PATH_NOT_FOUND;
    return folder;
  }
  folder->volume_serial_ = serial;
  folder->file_index_ = index;
  // Handed to the folder, which closes it when it goes.
  folder->handle_ = handle.release();
  return folder;
}

ListedFolder::~ListedFolder() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

std::shared_ptr<const ListedFolder> ListedFolder::Identity() const {
  std::shared_ptr<ListedFolder> closed(new ListedFolder);
  closed->path_ = path_;
  closed->error_ = error_;
  closed->volume_serial_ = volume_serial_;
  closed->file_index_ = file_index_;
  return closed;
}

std::shared_ptr<const ListedFolder> ListedFolder::Reopen() const {
  std::shared_ptr<const ListedFolder> again = Open(path_);
  if (!ok() || !again->ok()) return again;
  // What is open is compared against what was listed, not against itself.
  auto listed = std::const_pointer_cast<ListedFolder>(again);
  listed->volume_serial_ = volume_serial_;
  listed->file_index_ = file_index_;
  return listed;
}

bool ListedFolder::IsStillAtItsPath() const {
  if (handle_ == nullptr) return false;
  const auto listed = [this](HANDLE handle) {
    DWORD serial = 0;
    unsigned long long index = 0;
    return ReadIdentity(handle, serial, index) && serial == volume_serial_ && index == file_index_;
  };
  const win32::UniqueHandle now = OpenForIdentity(path_);
  return listed(static_cast<HANDLE>(handle_)) && now && listed(now.get());
}

}  // namespace kestrova::platform
