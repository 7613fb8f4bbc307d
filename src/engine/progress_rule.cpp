#include "engine/progress_rule.h"

#include <algorithm>

namespace kestrova::engine {
namespace {

// Sums are taken wide so that a large step or amount cannot overflow.
std::int32_t Clamp(std::int64_t value, std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

}  // namespace

void ProgressRule::SetMaximum(std::int32_t maximum) {
  maximum_ = maximum;
  minimum_ = std::min(minimum_, maximum_);
  position_ = Clamp(position_, minimum_, maximum_);
  Changed(Change::Setting);
}

void ProgressRule::SetPosition(std::int32_t position) {
  position_ = Clamp(position, minimum_, maximum_);
  Changed(Change::Setting);
}

void ProgressRule::SetStep(std::int32_t step) {
  step_ = step;
  Changed(Change::Setting);
}

void ProgressRule::AdvanceBy(std::int32_t amount) {
  position_ = Clamp(std::int64_t{position_} + amount, minimum_, maximum_);
  Changed(Change::Step);
}

void ProgressRule::StepIt() {
  const std::int64_t next = std::int64_t{position_} + step_;
  // A step past the maximum starts the bar over; one below the minimum stops there.
  position_ = next > maximum_ ? minimum_ : Clamp(next, minimum_, maximum_);
  Changed(Change::Step);
}

}  // namespace kestrova::engine
