#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace kestrova::engine {

// The standard progress bar's arithmetic: advancing by an amount stops at the
// maximum, while a single step past the maximum starts the bar over at the
// minimum. So after a full run of N files (maximum 2N, step 1, advance by 2N,
// then 2N steps) the position is 2N - 1.
//
// The rule is the bar's one model: whoever shows it passes `changed`, which
// is called after every change. A run steps twice per file, a million files
// at a time, so `changed` should return at once when it has nothing to draw.
class ProgressRule {
 public:
  // A setting (range, position, step size) or a move by AdvanceBy or StepIt.
  enum class Change { Setting, Step };

  explicit ProgressRule(std::function<void(Change)> changed = nullptr)
      : changed_(std::move(changed)) {}

  std::int32_t minimum() const { return minimum_; }
  std::int32_t maximum() const { return maximum_; }
  std::int32_t position() const { return position_; }
  std::int32_t step() const { return step_; }

  // The minimum is 0 as the layout gives it; a maximum below it lowers it
  // too. Range changes keep the position inside the new range.
  void SetMaximum(std::int32_t maximum);
  void SetPosition(std::int32_t position);
  void SetStep(std::int32_t step);
  void AdvanceBy(std::int32_t amount);
  void StepIt();

 private:
  void Changed(Change change) {
    if (changed_) changed_(change);
  }

  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 100;
  std::int32_t position_ = 0;
  std::int32_t step_ = 10;
  std::function<void(Change)> changed_;
};

}  // namespace kestrova::engine
