/*
 * Gives a Windows test a folder of its own through std::filesystem and standard streams, widening
 * UTF-8 names on the way to the system. The constructor sets path_, the methods that take a name
 * work below it, and the destructor removes the tree.
 */
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace kestrova::testing {

// A real folder under the system's temporary folder, removed with everything
// in it. Names are UTF-8, as the program holds them.
class WinTempFolder {
 public:
  WinTempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      // GetTempPathW's result ends in a backslash, so the name follows directly. CreateDirectoryW
      // fails on a name already taken, and the next attempt adds one more to the tick count.
      const std::wstring candidate = std::wstring(base) + L"kestrova-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(GetTickCount64() + attempt);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        path_ = platform::NormalisedFolder(platform::win32::Narrow(candidate));
        return;
      }
    }
    ADD_FAILURE() << "no temporary folder";
  }
  ~WinTempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Fs(path_), ignored);
  }
  WinTempFolder(const WinTempFolder&) = delete;
  WinTempFolder& operator=(const WinTempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return platform::JoinPath(path_, name); }

  static std::filesystem::path Fs(const std::string& utf8) {
    return std::filesystem::path(platform::win32::Wide(utf8));
  }

  void AddFile(const std::string& name, const std::string& content = {}) const {
    // Binary mode keeps "\n" from being written as "\r\n". The temporary stream closes at the end
    // of the statement, so its buffer is flushed before the method returns.
    std::ofstream(Fs(*this / name), std::ios::binary) << content;
  }
  void AddFolder(const std::string& name) const {
    std::filesystem::create_directories(Fs(*this / name));
  }
  std::optional<std::string> Content(const std::string& name) const {
    std::ifstream in(Fs(*this / name), std::ios::binary);
    // A failed open gives nothing; an empty file gives an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Whether an entry of exactly this name is there, letter case included.
  bool Has(const std::string& name) const {
    for (const auto& entry : std::filesystem::directory_iterator(Fs(path_))) {
      if (entry.path().filename().native() == platform::win32::Wide(name)) return true;
    }
    return false;
  }
  void SetAttributes(const std::string& name, DWORD attributes) const {
    SetFileAttributesW(platform::win32::Wide(*this / name).c_str(), attributes);
  }

 private:
  std::string path_;
};

}  // namespace kestrova::testing
