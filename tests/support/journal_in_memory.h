#pragma once

// A journal and a run's renames held in memory, for the tests and the fuzz
// targets that read journals without a disk. Header-only: the fuzz targets
// build the engine again without the test support.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/journal.h"

namespace kestrova::testing {

// A journal's bytes, read as a file would be.
class BytesSource final : public engine::JournalSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::string ReadAt(std::uint64_t offset, std::size_t size, std::string& out) override {
    out.clear();
    if (offset < bytes_.size()) out.assign(bytes_.substr(offset, size));
    return {};
  }

 private:
  std::string_view bytes_;
};

inline engine::JournalReading DecodeJournal(std::string_view bytes, bool header_only = false,
                                            std::string_view refused_in_names = {}) {
  BytesSource source(bytes);
  return engine::ReadJournal(source, header_only, refused_in_names);
}

// Renames given whole.
class GivenRenames final : public engine::PlannedRenames {
 public:
  explicit GivenRenames(std::vector<engine::PlannedRename> renames)
      : renames_(std::move(renames)) {}
  std::size_t size() const override { return renames_.size(); }
  const engine::PlannedRename* At(std::size_t index) override { return &renames_[index]; }

 private:
  std::vector<engine::PlannedRename> renames_;
};

}  // namespace kestrova::testing
