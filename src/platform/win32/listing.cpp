/*
 * Lists a folder's entries through a Win32 wildcard search and splits them into files and
 * subfolders, as UTF-8 names in the order the system gives them. The listing functions share one
 * loop, which reports failure as a Windows error code in the result. The check for entering a
 * folder opens the same kind of search but reads no further than its first entry.
 */
#include "platform/listing.h"

#include <windows.h>

#include "platform/paths.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace {

struct FindCloser {
  HANDLE handle;
  ~FindCloser() { FindClose(handle); }
};

constexpr DWORD kLeftOut = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// `expected_files` only sizes the first allocation; a wrong guess does not change the result.
ListingResult Read(const std::string& folder, bool with_files, std::size_t expected_files = 0) {
  ListingResult result;
  result.listing.files.reserve(expected_files);
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = win32::LongPath(JoinPath(folder, "*"));
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive root with nothing on it has not even "." to find.
    if (error != ERROR_FILE_NOT_FOUND) result.error = int(error);
    return result;
  }
  // Made only after the handle is known to be valid, so the search is closed on every way out,
  // exceptions included.
  const FindCloser closer{find};
  // The opening call has already filled `entry`, so the body runs before the next fetch.
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // Hidden and system entries are not shown, and so never renamed.
    if ((entry.dwFileAttributes & kLeftOut) != 0) continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      result.listing.folders.push_back(win32::Narrow(name));
    } else if (with_files) {
      result.listing.files.push_back(win32::Narrow(name));
    }
  } while (FindNextFileW(find, &entry));
  // The loop ends on failure as well as at the end, and only this code tells them apart. After a
  // failure the names read so far stay in the result beside the error.
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) result.error = int(error);
  return result;
}

}  // namespace

ListingResult ListFolder(const std::string& folder) {
  return Read(folder, true);
}

// Windows lists by path; the folder's identity is checked before each run.
ListingResult ListFolder(const ListedFolder& folder, std::size_t expected_files) {
  if (!folder.ok()) {
    ListingResult result;
    result.error = folder.error();
    return result;
  }
  return Read(folder.path(), true, expected_files);
}

bool CanEnterFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesW(win32::LongPath(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = win32::LongPath(JoinPath(folder, "*"));
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  // Attributes can be readable where listing is denied, so the search itself is the test. An empty
  // drive root still counts as enterable, as in `Read`.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FindClose(find);
  return true;
}

ListingResult ListSubfolders(const std::string& folder) {
  return Read(folder, false);
}

}  // namespace kestrova::platform
