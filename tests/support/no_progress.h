#pragma once

#include <cstdint>

#include "engine/progress_rule.h"

namespace kestrova::testing {

// A run's progress where no bar shows it.
class NoProgress final : public engine::ProgressIndicator {
 public:
  void SetMaximum(std::int32_t) override {}
  void SetStep(std::int32_t) override {}
  void AdvanceBy(std::int32_t) override {}
  void StepIt() override {}
};

}  // namespace kestrova::testing
