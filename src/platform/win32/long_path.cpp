#include "platform/win32/long_path.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace kestrova::platform::win32 {
namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

// The path made absolute: a drive's root and the rest, or a share's.
std::string Absolute(std::string path, std::string_view current) {
  std::ranges::replace(path, '/', '\\');
  if (path.starts_with("\\\\")) return path;  // a share
  if (HasDrive(path)) {
    if (path.size() >= 3 && path[2] == '\\') return path;
    // "C:a": below the current folder when it is on that drive, else below the root.
    const bool same_drive = HasDrive(current) && (current[0] | 0x20) == (path[0] | 0x20);
    return (same_drive ? std::string(current) : path.substr(0, 2)) + "\\" + path.substr(2);
  }
  std::string base(current);
  std::ranges::replace(base, '/', '\\');
  // "\a": below the root of the current folder's drive or share.
  if (path.starts_with('\\')) return base.substr(0, RootLength(base)) + path;
  return base + "\\" + path;
}

// The system may give the current folder in the long form itself.
std::string ShortForm(std::string_view folder) {
  if (folder.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(folder.substr(8));
  if (folder.starts_with("\\\\?\\")) return std::string(folder.substr(4));
  return std::string(folder);
}

}  // namespace

std::wstring LongPath(std::string_view path, std::string_view current) {
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return Wide(path);
  const std::string absolute = Absolute(std::string(path), ShortForm(current));
  std::string long_form;
  std::string_view rest;
  if (absolute.starts_with("\\\\")) {
    // \\server\share: both stay, whatever follows them.
    const std::size_t root = RootLength(absolute);
    long_form = "\\\\?\\UNC\\" + absolute.substr(2, root - 2);
    rest = std::string_view(absolute).substr(root);
  } else {
    long_form = "\\\\?\\" + absolute.substr(0, 2) + "\\";
    rest = std::string_view(absolute).substr(std::min<std::size_t>(3, absolute.size()));
  }
  if (!long_form.ends_with('\\')) long_form.push_back('\\');

  std::vector<std::string_view> pieces;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\\'), rest.size());
    const std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      continue;
    }
    pieces.push_back(piece);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) long_form.push_back('\\');
    long_form.append(pieces[i]);
  }
  return Wide(long_form);
}

std::wstring LongPath(std::string_view path) {
  std::wstring current(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(DWORD(current.size()), current.data());
    if (length < current.size()) {
      current.resize(length);
      break;
    }
    current.resize(length);
  }
  return LongPath(path, Narrow(current));
}

}  // namespace kestrova::platform::win32
