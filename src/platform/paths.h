#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

// Folder texts in the form the system writes them. On Linux: "/" at the root,
// "/a/b" below it. On Windows: "C:\" at a drive root, "C:\a\b" below it, and
// "\\server\share\" and "\\server\share\a" for network paths; "/" is read as
// "\" there, and letter case does not tell two paths apart.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr bool kPathsIgnoreCase = true;
#else
inline constexpr char kSeparator = '/';
inline constexpr bool kPathsIgnoreCase = false;
#endif

bool IsSeparator(char c);

// How many bytes of the path are its root ("/", "C:\", "\\server\share\"); 0
// for a relative path.
std::size_t RootLength(std::string_view path);

// The folder without trailing separators, except at a root, which keeps (or
// gains) its own.
std::string NormalisedFolder(std::string folder);

// folder + separator + name, without a doubled separator at a root.
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether two folder texts name the same path as the system compares them.
bool SamePath(std::string_view a, std::string_view b);

// The folders from the root down to `folder` (normalised): each one's path
// and the text a folder tree shows for it.
struct FolderStep {
  std::string path;
  std::string name;
};
std::vector<FolderStep> StepsFromRoot(std::string_view folder);

}  // namespace kestrova::platform
