#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/selection.h"

namespace kestrova::testing {

// One reading of a folder's names, with each one's extension key, as the
// file list keeps them.
class NameListing {
 public:
  explicit NameListing(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_) keys_.push_back(engine::ExtensionKeyOf(name));
  }
  engine::NameList view() const { return {names_, keys_}; }

  // The chosen names, looked up by their indices.
  std::vector<std::string> Names(const engine::Selection& chosen) const {
    std::vector<std::string> names;
    for (const std::uint32_t index : chosen) names.push_back(names_.at(index));
    return names;
  }

  // The names the extension box chooses for `text`, as a keystroke chooses them.
  std::vector<std::string> Chosen(std::string_view text) const {
    engine::Selection chosen;
    engine::SelectByExtension(view(), text, chosen);
    return Names(chosen);
  }

 private:
  std::vector<std::string> names_;
  std::vector<engine::ExtensionKey> keys_;
};

}  // namespace kestrova::testing
