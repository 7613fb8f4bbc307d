#include "platform/program_path.h"

namespace kestrova::platform {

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

}  // namespace kestrova::platform
