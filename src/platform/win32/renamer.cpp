#include "platform/renamer.h"

#include <windows.h>

#include <string_view>

#include "platform/paths.h"
#include "platform/win32/long_path.h"
#include "platform/win32/renamer_seam.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace win32 {
namespace {

using engine::RenameError;
using engine::RenameResult;

// A separator or a drive's colon would reach outside the folder, and a NUL
// would cut the name short.
constexpr std::size_t kMaxNameLength = 255;  // UTF-16 code units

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

class NoReplaceRenamer final : public engine::FolderRenamer {
 public:
  NoReplaceRenamer(std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls)
      : folder_(std::move(folder)), calls_(calls) {}

  bool IsStillAtItsPath() override { return folder_ && folder_->IsStillAtItsPath(); }

  RenameResult Rename(const std::string& old_name, const std::string& new_name) override {
    if (!IsPlainName(old_name) || !IsPlainName(new_name)) {
      return ResultFromError(ERROR_INVALID_NAME);
    }
    if (!folder_ || !folder_->ok()) {
      return ResultFromError(folder_ ? DWORD(folder_->error()) : ERROR_INVALID_HANDLE);
    }
    // In the long form each name is taken as it is: "a.txt " is not "a.txt".
    // No Windows file system holds a name longer than this; in the long form
    // the system no longer checks it for us (Wine then cuts such a name short).
    if (Wide(new_name).size() > kMaxNameLength) return {RenameError::NameTooLong, {}};
    const std::wstring from = LongPath(JoinPath(folder_->path(), old_name));
    const std::wstring to = LongPath(JoinPath(folder_->path(), new_name));
    // No MOVEFILE_REPLACE_EXISTING: a name that exists is never taken, and
    // without MOVEFILE_COPY_ALLOWED a file never leaves its volume.
    if (calls_.move_file(from.c_str(), to.c_str(), 0)) return {};
    return ResultFromError(GetLastError());
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  RenameCalls calls_;
};

}  // namespace

RenameCalls SystemRenameCalls() {
  return RenameCalls{.move_file = MoveFileExW};
}

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder, const RenameCalls& calls) {
  return std::make_unique<NoReplaceRenamer>(std::move(folder), calls);
}

RenameResult ResultFromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return {RenameError::TargetExists, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return {RenameError::NotFound, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return {RenameError::PermissionDenied, {}};
    // Another program holds the file open without sharing its delete, or a
    // part of it locked.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {RenameError::InUse, {}};
    case ERROR_WRITE_PROTECT:
      return {RenameError::ReadOnly, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {RenameError::NoSpace, {}};
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return {RenameError::NameTooLong, {}};
    // A character or a name this file system does not take (FAT, a network share).
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_DEVICE:
      return {RenameError::InvalidName, {}};
    default:
      return {RenameError::Other, SystemMessage(error)};
  }
}

}  // namespace win32

std::unique_ptr<engine::FolderRenamer> MakeNoReplaceRenamer(
    std::shared_ptr<const ListedFolder> folder) {
  return win32::MakeNoReplaceRenamer(std::move(folder), win32::SystemRenameCalls());
}

}  // namespace kestrova::platform
