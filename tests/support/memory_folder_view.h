#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/ascii.h"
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
  // Each file is a regular one, its number its identity, unless told otherwise.
  engine::FileIdentity Identify(const std::string& name) override {
    if (!files.contains(name)) return {};
    if (const auto told = identities.find(files.at(name)); told != identities.end())
      return told->second;
    return {.kind = engine::FileIdentity::Kind::Regular, .number = files.at(name)};
  }
  std::string CaseAliasOf(const std::string& name) override {
    for (const auto& [held, file] : files) {
      if (held != name && engine::AsciiLower(held) == engine::AsciiLower(name)) return held;
    }
    return {};
  }
  void Move(const std::string& from, const std::string* to) override {
    const std::uint64_t file = files.at(from);
    files.erase(from);
    if (to) files[*to] = file;
  }

  std::map<std::string, std::uint64_t> files;
  std::map<std::uint64_t, engine::FileIdentity> identities;  // by file
};

}  // namespace kestrova::testing
