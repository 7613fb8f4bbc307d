#pragma once

#include <cstdint>

namespace kestrova::engine {

// What the rename run drives while it works.
class ProgressIndicator {
 public:
  virtual ~ProgressIndicator() = default;
  virtual void SetMaximum(std::int32_t maximum) = 0;
  virtual void SetStep(std::int32_t step) = 0;
  virtual void AdvanceBy(std::int32_t amount) = 0;
  virtual void StepIt() = 0;
};

// The standard progress bar's arithmetic: advancing by an amount stops at the
// maximum, while a single step past the maximum starts the bar over at the
// minimum. So after a full run of N files (maximum 2N, step 1, advance by 2N,
// then 2N steps) the position is 2N - 1.
class ProgressRule {
 public:
  std::int32_t minimum() const { return minimum_; }
  std::int32_t maximum() const { return maximum_; }
  std::int32_t position() const { return position_; }
  std::int32_t step() const { return step_; }

  // Range changes keep the position inside the new range.
  void SetMinimum(std::int32_t minimum);
  void SetMaximum(std::int32_t maximum);
  void SetPosition(std::int32_t position);
  void SetStep(std::int32_t step);
  void AdvanceBy(std::int32_t amount);
  void StepIt();

 private:
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 100;
  std::int32_t position_ = 0;
  std::int32_t step_ = 10;
};

}  // namespace kestrova::engine
