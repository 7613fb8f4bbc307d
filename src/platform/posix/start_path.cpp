/*
 * Turns a user's path into a canonical folder and, for a file, its name, with failures given as
 * errno values. ResolveStartPath makes the path absolute and looks at what it leads to, then hands
 * the folder, or the file's parent, to EnterableFolder. That step resolves links and checks
 * access, so ok() holds only once both have passed.
 */
#include "platform/start_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kestrova::platform {
namespace {

// The folder once it is known that it can be listed and entered.
StartPath EnterableFolder(const std::string& path) {
  StartPath start;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) {
    start.error = error.value();
  } else if (access(resolved.c_str(), R_OK | X_OK) != 0) {
    start.error = errno;
  } else {
    start.folder = resolved.string();
  }
  return start;
}

}  // namespace

StartPath ResolveStartPath(const std::string& path) {
  StartPath start;
  if (path.empty()) {
    start.error = ENOENT;
    return start;
  }
  std::string absolute = path;
  if (!path.starts_with('/')) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
      start.error = error.value();
      return start;
    }
    absolute = current.string() + "/" + path;
  }
  struct stat st {};
  if (stat(absolute.c_str(), &st) != 0) {
    // Saved before lstat() can overwrite errno. Only a link whose target is missing goes on as a
    // file; other failures end here.
    const int error = errno;
    struct stat link {};
    if (error != ENOENT || lstat(absolute.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      start.error = error;
      return start;
    }
  } else if (S_ISDIR(st.st_mode)) {
    return EnterableFolder(absolute);
  } else if (!S_ISREG(st.st_mode)) {
    start.neither_folder_nor_file = true;
    return start;
  }
  // The file's own folder, not the target of a link: the list shows the link's name.
  const std::size_t slash = absolute.rfind('/');
  // "/a.txt" has its slash at 0, which would leave an empty folder, so "/" is used; "/home/a.txt"
  // gives "/home".
  start = EnterableFolder(slash == 0 ? std::string("/") : absolute.substr(0, slash));
  if (start.ok()) start.file_name = absolute.substr(slash + 1);
  return start;
}

std::string FolderAsTheJournalNamesIt(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (!error) return resolved.string();
  if (path.starts_with('/')) return path;
  return std::filesystem::current_path(error).string() + "/" + path;
}

}  // namespace kestrova::platform
