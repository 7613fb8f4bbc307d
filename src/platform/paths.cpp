/*
 * Takes folder texts apart and builds them, with RootLength marking the part that trimming must
 * not eat and where the steps begin. SamePath neither trims nor converts separators, so both texts
 * should come from NormalisedFolder first.
 */
#include "platform/paths.h"

#include <algorithm>

#include "engine/ascii.h"

namespace kestrova::platform {

bool IsSeparator(char c) {
  return c == '/' || (kSeparator == '\\' && c == '\\');
}

std::size_t RootLength(std::string_view path) {
  if constexpr (kSeparator == '/') {
    return path.starts_with('/') ? 1 : 0;
  } else {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && letter(path[0]) && path[1] == ':') {
      // "C:\a" gives 3, while "C:" and "C:a" give 2.
      return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    // \\server\share\ : the server and the share make the root together.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
      std::size_t at = 2;
      // Each pass skips one part and the separator after it: "\\srv\pub\a" gives 5 + 1, then 9 +
      // 1, so 10; without a closing separator the root is the whole text.
      for (int part = 0; part < 2; ++part) {
        while (at < path.size() && !IsSeparator(path[at])) ++at;
        if (at < path.size()) ++at;
      }
      return at;
    }
    return IsSeparator(path.empty() ? '\0' : path[0]) ? 1 : 0;
  }
}

std::string NormalisedFolder(std::string folder) {
  if constexpr (kSeparator == '\\') {
    std::ranges::replace(folder, '/', '\\');
  }
  const std::size_t root = RootLength(folder);
  while (folder.size() > root && IsSeparator(folder.back())) folder.pop_back();
  // Only a bare root gains a separator: "C:" becomes "C:\", but "C:a" is longer than its root and
  // stays.
  if (kSeparator == '\\' && root > 0 && folder.size() == root && !IsSeparator(folder.back())) {
    folder.push_back(kSeparator);
  }
  return folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder also gets the separator, so the result then starts at the root.
  if (path.empty() || !IsSeparator(path.back())) path.push_back(kSeparator);
  path.append(name);
  return path;
}

bool SamePath(std::string_view a, std::string_view b) {
  return kPathsIgnoreCase ? engine::EqualsIgnoringAsciiCase(a, b) : a == b;
}

std::vector<FolderStep> StepsFromRoot(std::string_view folder) {
  std::vector<FolderStep> steps;
  const std::size_t root = RootLength(folder);
  if (root == 0) return steps;
  std::string path(folder.substr(0, root));
  steps.push_back({path, path});
  for (std::size_t start = root; start < folder.size();) {
    std::size_t end = start;
    while (end < folder.size() && !IsSeparator(folder[end])) ++end;
    // Doubled separators leave an empty part, which makes no step. "/a/b" gives "/", "/a" and
    // "/a/b".
    if (end > start) {
      const std::string part(folder.substr(start, end - start));
      path = JoinPath(path, part);
      steps.push_back({path, part});
    }
    start = end + 1;
  }
  return steps;
}

}  // namespace kestrova::platform
