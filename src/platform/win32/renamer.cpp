#include "platform/renamer.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/paths.h"
#include "platform/win32/listed_folder_handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/renamer_seam.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace win32 {
namespace {

using engine::FileError;
using engine::FileResult;

constexpr std::size_t kMaxNameLength = 255;  // UTF-16 code units

// A separator or a drive's colon would reach outside the folder (or name a
// stream of a file), and a NUL would cut the name short.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos;
}

}  // namespace

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(error);
  return Narrow(message);
}

namespace {

// An open file of the held folder, or the system's error code.
struct OpenedFile {
  UniqueHandle file;
  DWORD error = ERROR_SUCCESS;
};

// Opens `name` of the held folder relative to its handle, so it is a file of
// that very folder wherever its path leads by now. A link is opened as
// itself: renaming a link renames the link.
OpenedFile OpenInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access) {
  UNICODE_STRING object_name{};
  object_name.Buffer = const_cast<wchar_t*>(name.data());
  object_name.Length = object_name.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE file = INVALID_HANDLE_VALUE;
  const NTSTATUS status = NtCreateFile(
      &file, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr,
      0);
  if (!NT_SUCCESS(status)) return {UniqueHandle(), RtlNtStatusToDosError(status)};
  return {UniqueHandle(file)};
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// The file's index on its volume, 0 when it cannot be read; the open file
// itself tells it (Wine answers GetFileInformationByHandle from the path the
// file had when it was opened, which may name no file by now).
ULONGLONG IndexOf(HANDLE file) {
  FILE_ID_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) return 0;
  ULONGLONG index = 0;
  std::memcpy(&index, info.FileId.Identifier, sizeof index);
  return index;
}

// Wine, and a network share's server, carry a rename out by the path the
// folder had when it was opened, not through its handle: a folder moved or
// replaced since would take the rename there. There the file opened through
// the held folder must also be the file that its path names now. On a local
// volume of Windows the rename goes through the handle itself, and the held
// folder cannot be moved.
bool RenamesByPath(const std::string& folder) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) return true;
  wchar_t volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(LongPath(folder).c_str(), volume, MAX_PATH)) return true;
  switch (GetDriveTypeW(volume)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
      return false;
    default:
      return true;
  }
}

bool IsAtItsPath(HANDLE file, const std::string& path) {
  const UniqueHandle at_path(
      CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return at_path && SameFile(file, at_path.get());
}

// The file of the held folder named `name`, open for renaming or removing
// it, when the folder's path still leads to it where that matters.
OpenedFile OpenForChange(const ListedFolder& folder, const std::string& name, bool by_path) {
  if (!IsPlainName(name)) return {UniqueHandle(), ERROR_INVALID_NAME};
  if (!folder.ok()) return {UniqueHandle(), DWORD(folder.error())};
  OpenedFile opened = OpenInFolder(FolderHandle(folder), Wide(name), DELETE | FILE_READ_ATTRIBUTES);
  if (by_path && opened.file && !IsAtItsPath(opened.file.get(), JoinPath(folder.path(), name)))
    return {UniqueHandle(), ERROR_PATH_NOT_FOUND};
  return opened;
}

DWORD RenameOpenFile(HANDLE file, HANDLE folder, std::wstring_view name) {
  // FILE_RENAME_INFORMATION, whose name follows it; no name is longer.
  struct {
    FILE_RENAME_INFO info;
    wchar_t rest[kMaxNameLength];
  } rename{};
  rename.info.ReplaceIfExists = FALSE;
  rename.info.RootDirectory = folder;
  rename.info.FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  std::ranges::copy(name, rename.info.FileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(
      file, &io, &rename, ULONG(offsetof(FILE_RENAME_INFO, FileName) + rename.info.FileNameLength),
      FileRenameInformation);
  return NT_SUCCESS(status) ? ERROR_SUCCESS : RtlNtStatusToDosError(status);
}

class NoReplaceRenamer final : public engine::FolderRenamer {
 public:
  NoReplaceRenamer(std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls)
      : folder_(std::move(folder)),
        calls_(calls),
        by_path_(!folder_ || RenamesByPath(folder_->path())) {}

  bool IsStillAtItsPath() override { return folder_ && folder_->IsStillAtItsPath(); }

  FileResult Rename(const std::string& old_name, const std::string& new_name) override {
    if (!IsPlainName(old_name) || !IsPlainName(new_name)) {
      return ResultFromError(ERROR_INVALID_NAME);
    }
    if (!folder_) return ResultFromError(ERROR_INVALID_HANDLE);
    // Names relative to the folder are taken as they are: "a.txt " is not
    // "a.txt". No Windows file system holds a name longer than this, and
    // the system's own calls relative to a folder do not check it for us.
    const std::wstring to = Wide(new_name);
    if (to.size() > kMaxNameLength) return {FileError::NameTooLong, {}};
    const OpenedFile from = OpenForChange(*folder_, old_name, by_path_);
    if (!from.file) return ResultFromError(from.error);
    // Not replacing: a name that exists is never taken, and the name is in
    // the held folder, so the file never leaves it.
    const ULONGLONG chosen = by_path_ ? IndexOf(from.file.get()) : 0;
    const DWORD error = calls_.rename_open_file(from.file.get(), FolderHandle(*folder_), to);
    if (error != ERROR_SUCCESS || !by_path_) return ResultFromError(error);
    return CheckedByPath(chosen, old_name, new_name);
  }

 private:
  // Renamed by path, the rename went to another file when the folder was
  // replaced between the check of its path and the rename: the held folder's
  // file still has its old name. The other file gets its name back (never
  // replacing), and the file that was chosen is told as not renamed.
  FileResult CheckedByPath(ULONGLONG chosen, const std::string& old_name,
                           const std::string& new_name) {
    const OpenedFile still =
        OpenInFolder(FolderHandle(*folder_), Wide(old_name), DELETE | FILE_READ_ATTRIBUTES);
    if (!still.file || chosen == 0 || IndexOf(still.file.get()) != chosen) return {};
    MoveFileExW(LongPath(JoinPath(folder_->path(), new_name)).c_str(),
                LongPath(JoinPath(folder_->path(), old_name)).c_str(), 0);
    return ResultFromError(ERROR_PATH_NOT_FOUND);
  }

  std::shared_ptr<const ListedFolder> folder_;
  RenameCalls calls_;
  bool by_path_;  // the system renames by the folder's path: see RenamesByPath
};

}  // namespace

RenameCalls SystemRenameCalls() {
  return RenameCalls{.rename_open_file = RenameOpenFile};
}

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls) {
  return std::make_unique<NoReplaceRenamer>(std::move(folder), calls);
}

FileResult RemoveName(const ListedFolder& folder, const std::string& name) {
  const OpenedFile file = OpenForChange(folder, name, RenamesByPath(folder.path()));
  if (!file.file) return ResultFromError(file.error);
  FILE_DISPOSITION_INFO remove{.DeleteFile = TRUE};
  if (!SetFileInformationByHandle(file.file.get(), FileDispositionInfo, &remove, sizeof remove))
    return ResultFromError(GetLastError());
  return {};
}

FileResult ResultFromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return {FileError::TargetExists, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return {FileError::NotFound, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return {FileError::PermissionDenied, {}};
    // Another program holds the file open without sharing its delete, or a
    // part of it locked.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {FileError::InUse, {}};
    case ERROR_WRITE_PROTECT:
      return {FileError::ReadOnly, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {FileError::NoSpace, {}};
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return {FileError::NameTooLong, {}};
    // A character or a name this file system does not take (FAT, a network share).
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_DEVICE:
      return {FileError::InvalidName, {}};
    default:
      return {FileError::Other, SystemMessage(error)};
  }
}

}  // namespace win32

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder) {
  return win32::MakeNoReplaceRenamer(std::move(folder), win32::SystemRenameCalls());
}

}  // namespace kestrova::platform
