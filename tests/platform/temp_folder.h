/*
 * Gives a test a folder of its own on disk and lets it fill and inspect it by bare names.
 * Construction makes the folder, operator/ turns a name into the full path that the helpers work
 * on, and destruction deletes the whole tree.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kestrova::testing {

// A real folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-XXXXXX").string();
    // mkdtemp replaces the six X in the string's own buffer, so pattern holds the real path only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  std::string AddFile(const std::string& name, const std::string& content = {}) const {
    const std::string full = *this / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string AddFolder(const std::string& name) const {
    const std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
  }

  // The content of a file, or nothing when no file has that name.
  std::optional<std::string> Content(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& name) const {
    struct stat st {};
    // lstat doesn't follow links, so a dangling link counts as present.
    return lstat((*this / name).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

}  // namespace kestrova::testing
