#include "platform/program_path.h"

#include "platform/paths.h"

namespace kestrova::platform {

#ifdef _WIN32

// "C:\Tools" for "C:\Tools\x.exe", "C:\" for "C:\x.exe", "\\server\share\"
// for a program at a share's root; Qt's "/" counts as "\".
std::string FolderOfProgramFile(std::string_view program_file) {
  if (program_file.empty()) return {};
  const std::string path = NormalisedFolder(std::string(program_file));
  const std::size_t root = RootLength(path);
  const std::size_t separator = path.find_last_of('\\');
  if (separator == std::string::npos || separator + 1 <= root) {
    return root > 0 ? NormalisedFolder(path.substr(0, root)) : std::string(".");
  }
  return NormalisedFolder(path.substr(0, separator));
}

#else

std::string FolderOfProgramFile(std::string_view program_file) {
  if (program_file.empty()) return {};
  // Trailing slashes do not make a last part of their own.
  const std::size_t end = program_file.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  const std::size_t slash = program_file.rfind('/', end);
  if (slash == std::string_view::npos) return ".";
  const std::size_t folder_end = program_file.find_last_not_of('/', slash);
  if (folder_end == std::string_view::npos) return "/";
  return std::string(program_file.substr(0, folder_end + 1));
}

#endif

}  // namespace kestrova::platform
