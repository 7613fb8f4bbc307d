#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/journal.h"

namespace kestrova::testing {

// A run's plan given whole, as a test hands it to a journal.
class GivenPlan final : public engine::RunPlan {
 public:
  explicit GivenPlan(std::vector<engine::PlannedRename> renames) : renames_(std::move(renames)) {}
  std::size_t size() const override { return renames_.size(); }
  const std::string& OldName(std::size_t index) override { return renames_[index].old_name; }
  const std::string& NewName(std::size_t index) override { return renames_[index].new_name; }

 private:
  std::vector<engine::PlannedRename> renames_;
};

// A whole plan as a run writes it: magic, header, a rename record each (with
// its file's identity), end record.
std::string EncodedPlan(const engine::JournalRun& header,
                        const std::vector<engine::PlannedRename>& renames);
// The same plan as earlier builds wrote it (version 1): no volume, no
// identities.
std::string EncodedPlanOfEarlierBuild(const engine::JournalRun& header,
                                      const std::vector<engine::PlannedRename>& renames);
// Every rename of a journal that read whole, in order.
std::vector<engine::PlannedRename> RenamesOf(std::string_view bytes,
                                             const engine::JournalReading& reading);

}  // namespace kestrova::testing
