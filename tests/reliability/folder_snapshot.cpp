/*
 * Reduces a folder to a sorted map of names and tagged contents, one level deep, so two states
 * compare with ==, and escapes raw bytes for printing.
 */
#include "folder_snapshot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestrova::reliability {
namespace fs = std::filesystem;

std::string Printable(const std::string& bytes) {
  std::string out;
  // A signed char could widen to a negative int and break the two-digit escape.
  for (unsigned char c : bytes) {
    // A backslash is escaped too, as \x5c, so literal text cannot read like an escape.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  // A folder that cannot be opened yields an empty map, not an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().native();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link:" + fs::read_symlink(entry.path()).native();
    } else if (fs::is_directory(status)) {
      // Without a readable "inside" the value is just "folder:".
      entries[name] = "folder:" + ReadAll(entry.path() / "inside");
    } else {
      entries[name] = "file:" + ReadAll(entry.path());
    }
  }
  return entries;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace kestrova::reliability
