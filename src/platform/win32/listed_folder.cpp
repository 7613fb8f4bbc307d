#include "platform/listed_folder.h"

#include <windows.h>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace {

// A folder opened for its identity only: no access asked for, every kind of
// sharing allowed, so holding it stops nobody from working in the folder.
win32::UniqueHandle OpenFolder(const std::string& path) {
  return win32::UniqueHandle(CreateFileW(
      win32::Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool Identity(HANDLE handle, DWORD& serial, unsigned long long& index) {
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
  win32::UniqueHandle handle = OpenFolder(path);
  DWORD serial = 0;
  unsigned long long index = 0;
  if (!handle || !Identity(handle.get(), serial, index)) {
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

bool ListedFolder::IsStillAtItsPath() const {
  if (handle_ == nullptr) return false;
  const win32::UniqueHandle now = OpenFolder(path_);
  DWORD serial = 0;
  unsigned long long index = 0;
  return now && Identity(now.get(), serial, index) && serial == volume_serial_ &&
         index == file_index_;
}

}  // namespace kestrova::platform
