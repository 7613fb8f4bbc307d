#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/undo.h"

namespace kestrova::testing {

// A folder as an undo plan reads it, held in memory: each name to its file.
// Two names of one file are two links of it.
class MemoryFolderView final : public engine::FolderView {
 public:
  MemoryFolderView() = default;
  explicit MemoryFolderView(std::map<std::string, std::uint64_t> held) : files(std::move(held)) {}

  bool Has(const std::string& name) override { return files.contains(name); }
  bool AreLinksOfOneFile(const std::string& a, const std::string& b) override {
    return a != b && files.contains(a) && files.contains(b) && files.at(a) == files.at(b);
  }
  void Move(const std::string& from, const std::string* to) override {
    const std::uint64_t file = files.at(from);
    files.erase(from);
    if (to) files[*to] = file;
  }

  std::map<std::string, std::uint64_t> files;
};

}  // namespace kestrova::testing
