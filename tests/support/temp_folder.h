#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::testing {

// Every entry of a folder, hidden ones included, mapped to what it holds:
// "file:" and its content, "link:" and its target, "folder:" and the
// content of its file "inside". Links are not followed, so a test can tell
// a file from a link to it and see that nothing was lost or replaced.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// Writes a file with exactly these bytes, replacing one of that name.
void WriteFile(const std::string& path, const std::string& content);

// A real folder of its own under the system's temporary folder (TMPDIR when
// set on Linux), removed with everything in it. Names are as the program
// holds them: raw bytes on Linux, UTF-8 on Windows, where every path is given
// to the system in the long form, so that a name ending in "." or " " is
// made, read and removed as itself.
class TempFolder {
 public:
  TempFolder();
  // Under another folder, for a test that needs a particular file system.
  explicit TempFolder(const std::string& base);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path with no link in it, as a program that lists it sees it.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const;

  // Adds a file (below a subfolder that exists when the name holds a "/")
  // and returns its path.
  std::string AddFile(const std::string& name, const std::string& content = {}) const;
  // Adds a folder and the ones above it; returns its path.
  std::string AddFolder(const std::string& name) const;

  // The content of a file, or nothing when no file has that name.
  std::optional<std::string> Content(const std::string& name) const;
  // Whether an entry of that name is there, a dangling link included.
  bool Has(const std::string& name) const;
  // The names of the folder's entries, hidden ones included, in byte order.
  std::vector<std::string> Names() const;
  // What the folder holds, as the free Snapshot() tells it.
  std::map<std::string, std::string> Snapshot() const { return testing::Snapshot(path_); }
  // A path for std::filesystem: in the long form on Windows.
  static std::filesystem::path Fs(const std::string& path);
  // A relative path std::filesystem gives, as the program holds names, with
  // "/" between the parts.
  static std::string Relative(const std::filesystem::path& path);
#ifdef _WIN32
  // Sets an entry's attributes (FILE_ATTRIBUTE_HIDDEN, ...).
  void SetAttributes(const std::string& name, unsigned long attributes) const;
#endif

 private:
  std::string path_;
};

}  // namespace kestrova::testing
