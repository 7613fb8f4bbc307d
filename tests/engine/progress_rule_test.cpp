/*
 * Checks the arithmetic of a progress bar that keeps a range, a position and a step, and tells a
 * listener of its changes. A step that would pass the maximum starts over at the minimum, while an
 * advance stops at the end it reaches. A rename run relies on that difference: it first fills the
 * bar, so the first step of its passes lands on 0 and the position then equals the index of the
 * file being handled.
 */
#include "engine/progress_rule.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "support/row_name.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

// The set-up a rename run of n files makes: full bar, one step per file and pass.
ProgressRule FullBar(std::int32_t n) {
  // The maximum has to be raised before the advance. For 60 files the bar needs 120, and an
  // advance made first would stop at the default maximum of 100.
  ProgressRule bar;
  bar.SetMaximum(2 * n);
  bar.SetStep(1);
  bar.AdvanceBy(2 * n);
  return bar;
}

class CompleteRunTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(CompleteRunTest, ShowsTwoNMinusOneOfTwoN) {
  const std::int32_t n = GetParam();
  ProgressRule bar = FullBar(n);
  EXPECT_EQ(bar.position(), 2 * n);
  // For three files the bar stands at 6. The first step would give 7 and so goes to 0, and the
  // other five bring it to 5, one short of full.
  for (std::int32_t i = 0; i < 2 * n; ++i) bar.StepIt();
  EXPECT_EQ(bar.position(), 2 * n - 1);
  EXPECT_EQ(bar.maximum(), 2 * n);
}

// More files than the bar's default maximum of 100 shows the set-up order matters.
INSTANTIATE_TEST_SUITE_P(Files, CompleteRunTest, ::testing::Values(1, 3, 60, 1000), RowName());

class ConflictAtIndexTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ConflictAtIndexTest, LeavesTheIndex) {
  const std::int32_t k = GetParam();
  ProgressRule bar = FullBar(5);
  // The check pass steps once for each of the files 0..k.
  for (std::int32_t i = 0; i <= k; ++i) bar.StepIt();
  EXPECT_EQ(bar.position(), k);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ConflictAtIndexTest, ::testing::Values(0, 1, 4), RowName());

TEST(ProgressRuleTest, StartsAtZeroOfHundredWithStepTen) {
  const ProgressRule bar;
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 100);
  EXPECT_EQ(bar.position(), 0);
  EXPECT_EQ(bar.step(), 10);
}

TEST(ProgressRuleTest, StepPastMaximumStartsOverAtMinimum) {
  ProgressRule bar;
  bar.SetMaximum(20);
  bar.SetStep(10);
  bar.SetPosition(15);
  // 15 + 10 is past 20. The bar goes to the minimum itself and does not carry the extra 5 over.
  bar.StepIt();
  EXPECT_EQ(bar.position(), 0);
  bar.StepIt();
  EXPECT_EQ(bar.position(), 10);
  // A minimum below 0, which only a maximum below 0 gives.
  bar.SetMaximum(-5);
  // Raising the maximum again does not bring the minimum back up: it stays at -5, and the next
  // overflowing step lands there.
  bar.SetMaximum(20);
  bar.SetPosition(15);
  bar.StepIt();
  EXPECT_EQ(bar.position(), -5);
  bar.StepIt();
  EXPECT_EQ(bar.position(), 5);
}

TEST(ProgressRuleTest, StepOntoMaximumStaysThere) {
  ProgressRule bar;
  bar.SetPosition(90);
  // 90 + 10 is exactly the maximum. Only a step beyond it starts over.
  bar.StepIt();
  EXPECT_EQ(bar.position(), 100);
}

TEST(ProgressRuleTest, AdvanceStopsAtEitherEnd) {
  ProgressRule bar;
  bar.AdvanceBy(250);
  EXPECT_EQ(bar.position(), 100);
  bar.AdvanceBy(-30);
  EXPECT_EQ(bar.position(), 70);
  bar.AdvanceBy(-250);
  EXPECT_EQ(bar.position(), 0);
  bar.SetPosition(50);
  // The sum does not fit in 32 bits, and the position must still stop at 100.
  bar.AdvanceBy(std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(bar.position(), 100);
}

TEST(ProgressRuleTest, RangeChangesKeepThePositionInside) {
  ProgressRule bar;
  bar.SetPosition(80);
  bar.SetMaximum(30);
  EXPECT_EQ(bar.position(), 30);
  // A maximum below the minimum pulls the minimum down with it, which leaves a range of one value
  // for the position.
  bar.SetMaximum(-40);
  EXPECT_EQ(bar.minimum(), -40);
  EXPECT_EQ(bar.maximum(), -40);
  EXPECT_EQ(bar.position(), -40);
  bar.SetPosition(-50);
  EXPECT_EQ(bar.position(), -40);
}

TEST(ProgressRuleTest, HugeStepFromMaximumDoesNotOverflow) {
  ProgressRule bar;
  bar.SetMaximum(std::numeric_limits<std::int32_t>::max());
  bar.SetPosition(std::numeric_limits<std::int32_t>::max());
  bar.SetStep(std::numeric_limits<std::int32_t>::max());
  // Twice the largest int32 has to count as past the maximum and lead to 0, not wrap to a negative
  // position.
  bar.StepIt();
  EXPECT_EQ(bar.position(), 0);
}

// What whoever shows the bar sees, each time the rule tells it of a change.
struct Seen {
  ProgressRule::Change change;
  std::int32_t minimum, maximum, position, step;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
  *out << (s.change == ProgressRule::Change::Step ? "step " : "setting ") << s.minimum << ".."
       << s.maximum << " at " << s.position << " step " << s.step;
}

TEST(ProgressRuleTest, TellsOfEveryChangeOnceItIsMade) {
  std::vector<Seen> seen;
  // The listener needs the bar's address, which is stored only after construction. This works
  // because the bar reports nothing while it is being built.
  ProgressRule* watched = nullptr;
  ProgressRule bar([&](ProgressRule::Change change) {
    seen.push_back(
        {change, watched->minimum(), watched->maximum(), watched->position(), watched->step()});
  });
  watched = &bar;
  // A run of two files, then the changes made outside a run.
  bar.SetMaximum(4);
  bar.SetStep(1);
  bar.AdvanceBy(4);
  for (int i = 0; i < 4; ++i) bar.StepIt();
  bar.SetPosition(2);
  // This moves the minimum, the maximum and the position, yet is told once, with all three already
  // in place. AdvanceBy is reported as a step, SetPosition as a setting.
  bar.SetMaximum(-3);
  constexpr auto kSetting = ProgressRule::Change::Setting;
  constexpr auto kStep = ProgressRule::Change::Step;
  EXPECT_EQ(seen, (std::vector<Seen>{{kSetting, 0, 4, 0, 10},
                                     {kSetting, 0, 4, 0, 1},
                                     {kStep, 0, 4, 4, 1},
                                     {kStep, 0, 4, 0, 1},
                                     {kStep, 0, 4, 1, 1},
                                     {kStep, 0, 4, 2, 1},
                                     {kStep, 0, 4, 3, 1},
                                     {kSetting, 0, 4, 2, 1},
                                     {kSetting, -3, -3, -3, 1}}));
}

}  // namespace
}  // namespace kestrova::engine
