/*
 * Makes, fills, lists and removes a test's private folder on Windows through the wide-character
 * system calls. Names are held as UTF-8: paths go through LongPath on their way to the system, and
 * names that come back go through Narrow. Entries lists a folder for Snapshot, RemoveTree, Has and
 * Names, while ReadAll serves Snapshot and Content. The constructor sets path_, and the destructor
 * removes the tree below it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/paths.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"
#include "temp_folder.h"

namespace kestrova::testing {
namespace {

using platform::win32::LongPath;
using platform::win32::Narrow;

struct Entry {
  std::string name;
  bool folder = false;
};

// Returns a finished list with the search handle closed, so RemoveTree can delete entries while
// looping over it. A folder that cannot be searched gives an empty list.
std::vector<Entry> Entries(const std::string& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(LongPath(platform::JoinPath(folder, "*")).c_str(),
                                       FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

// Gives nothing when the path cannot be opened as a file, which includes a folder. The sharing
// flags keep another handle's write or delete access from blocking the open.
std::optional<std::string> ReadAll(const std::string& path) {
  const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  // A successful read of zero bytes marks the end of the file.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::string SystemTemporaryFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, base);
  return Narrow(base);
}

void RemoveTree(const std::string& path) {
  for (const Entry& entry : Entries(path)) {
    const std::string inner = platform::JoinPath(path, entry.name);
    // DeleteFileW refuses a read-only file, so the attributes are reset first.
    SetFileAttributesW(LongPath(inner).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (entry.folder) {
      RemoveTree(inner);
    } else {
      DeleteFileW(LongPath(inner).c_str());
    }
  }
  // RemoveDirectoryW takes only an empty folder, so this comes after the entries are gone.
  RemoveDirectoryW(LongPath(path).c_str());
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const Entry& entry : Entries(folder)) {
    const std::string path = platform::JoinPath(folder, entry.name);
    entries[entry.name] = entry.folder
                              ? "folder:" + ReadAll(platform::JoinPath(path, "inside")).value_or("")
                              : "file:" + ReadAll(path).value_or("");
  }
  return entries;
}

void WriteFile(const std::string& path, const std::string& content) {
  const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  // The && order keeps an invalid handle from being written to, and :: picks the system's function
  // over this one. DWORD cuts off large sizes: 4294967301 bytes would become 5, and the comparison
  // with the full size then reports a failure.
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  ::WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr) &&
                  written == content.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) ADD_FAILURE() << "could not write " << path;
}

TempFolder::TempFolder() : TempFolder(SystemTemporaryFolder()) {}

TempFolder::TempFolder(const std::string& base) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = platform::JoinPath(
        platform::NormalisedFolder(base), "kestrova-" + std::to_string(GetCurrentProcessId()) +
                                              "-" + std::to_string(GetTickCount64() + attempt));
    // An existing name makes the call fail, so success means the folder is new. If one folder took
    // tick count 5000, a second made in the same tick fails at attempt 0 and tries 5001.
    if (CreateDirectoryW(LongPath(candidate).c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no temporary folder in " << base;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempFolder::operator/(const std::string& name) const {
  return platform::JoinPath(path_, name);
}

std::string TempFolder::AddFile(const std::string& name, const std::string& content) const {
  const std::string full = *this / name;
  WriteFile(full, content);
  return full;
}

std::string TempFolder::AddFolder(const std::string& name) const {
  std::string full = path_;
  std::string rest = name;
  std::ranges::replace(rest, '/', '\\');
  for (std::size_t at = 0; at <= rest.size();) {
    // CreateDirectoryW makes one level at a time. For "one/two", at = 0 gives end = 3 and makes
    // "one"; at = 4 finds no separator, so end = 7 and "two" is made below it; at = 8 ends the
    // loop.
    const std::size_t end = std::min(rest.find('\\', at), rest.size());
    full = platform::JoinPath(full, rest.substr(at, end - at));
    if (!CreateDirectoryW(LongPath(full).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "could not make " << full;
    }
    at = end + 1;
  }
  return full;
}

std::optional<std::string> TempFolder::Content(const std::string& name) const {
  return ReadAll(*this / name);
}

bool TempFolder::Has(const std::string& name) const {
  const std::vector<Entry> entries = Entries(path_);
  // Comparing listed names makes letter case count, which a lookup by path normally ignores on
  // Windows.
  return std::ranges::any_of(entries, [&](const Entry& entry) { return entry.name == name; });
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const Entry& entry : Entries(path_)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces the entry's settable attributes rather than adding to them.
void TempFolder::SetAttributes(const std::string& name, unsigned long attributes) const {
  SetFileAttributesW(LongPath(*this / name).c_str(), attributes);
}

std::filesystem::path TempFolder::Fs(const std::string& path) {
  return std::filesystem::path(LongPath(path));
}

std::string TempFolder::Relative(const std::filesystem::path& path) {
  std::string relative = Narrow(path.native());
  std::ranges::replace(relative, '\\', '/');
  return relative;
}

}  // namespace kestrova::testing
