/*
 * Gives a test a private folder on a POSIX file system and reads back what is in it. A constructor
 * makes the folder and keeps its resolved path in path_; the methods that take a name build the
 * full path with operator/, and the destructor deletes the tree. Failures to make or write
 * something are recorded as non-fatal test failures, so the test goes on.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrova::testing {
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  // With the error_code, a folder that cannot be opened gives an empty map instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().native();
    // symlink_status() does not follow links, and the link case comes first, so a link to a folder
    // is told as "link:" and not as "folder:".
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link:" + fs::read_symlink(entry.path()).native();
    } else if (fs::is_directory(status)) {
      entries[name] = "folder:" + ReadAll(entry.path() / "inside");
    } else {
      entries[name] = "file:" + ReadAll(entry.path());
    }
  }
  return entries;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  // The stream buffers, so a write error may show only at the flush; a failed open leaves the
  // stream failed and is reported here too.
  if (!out.flush()) ADD_FAILURE() << "could not write " << path;
}

// temp_directory_path() reads TMPDIR, so a run can put every test's folders
// on the file system it wants to test.
TempFolder::TempFolder() : TempFolder(fs::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& base) {
  std::string pattern = (fs::path(base) / "kestrova-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, which then names the new folder. On failure path_
  // stays empty, and the destructor takes that as nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed in " << base;
    return;
  }
  std::error_code error;
  const fs::path real = fs::canonical(pattern, error);
  path_ = error ? pattern : real.string();
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  if (fs::remove_all(path_, error) != static_cast<std::uintmax_t>(-1) && !error) return;
  // A test may leave a folder it made unreadable or unwritable; open every
  // folder up again and retry.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The iterator enters a folder on increment, so the permissions are added before it is read.
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::filesystem::path TempFolder::Fs(const std::string& path) {
  return path;
}

std::string TempFolder::Relative(const std::filesystem::path& path) {
  return path.native();
}

std::string TempFolder::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

std::string TempFolder::AddFile(const std::string& name, const std::string& content) const {
  const std::string full = *this / name;
  WriteFile(full, content);
  return full;
}

std::string TempFolder::AddFolder(const std::string& name) const {
  const std::string full = *this / name;
  std::error_code error;
  fs::create_directories(full, error);
  if (error) ADD_FAILURE() << "could not make " << full << ": " << error.message();
  return full;
}

std::optional<std::string> TempFolder::Content(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  // A failed open gives nothing, while an empty file gives an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempFolder::Has(const std::string& name) const {
  struct stat st {};
  return lstat((*this / name).c_str(), &st) == 0;
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().native());
  // Listing order is unspecified. std::string compares chars as unsigned, so a name starting with
  // byte 0xb7 sorts after "sub".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrova::testing
