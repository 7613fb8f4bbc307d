#include "widgets/paint_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::widgets {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr nanoseconds kPaintInterval = 50ms;

// Steps that take the time the test says, on a clock that moves only with
// them; the clock notes when it is read and after how many steps.
class PacedSteps {
 public:
  PaintPacer pacer{kPaintInterval, [this] {
                     reads.push_back({now, steps});
                     return now;
                   }};

  struct Read {
    nanoseconds at;
    std::int64_t after_steps;
  };
  std::vector<Read> reads;
  nanoseconds now = 1h;  // any time; the pacer knows no epoch
  std::int64_t steps = 0;

  // One step taking `length`; whether the pacer found a paint due.
  bool Step(nanoseconds length) {
    now += length;
    ++steps;
    return pacer.StepIsDue();
  }
  void Steps(std::int64_t count, nanoseconds length) {
    for (std::int64_t i = 0; i < count; ++i) Step(length);
  }
  // The longest time between two reads from the `from`-th read on.
  nanoseconds LongestGap(std::size_t from = 0) const {
    nanoseconds longest{};
    for (std::size_t i = from + 1; i < reads.size(); ++i) {
      longest = std::max(longest, reads[i].at - reads[i - 1].at);
    }
    return longest;
  }
};

TEST(PaintPacerTest, FirstStepIsDueBeforeAnyPaint) {
  PacedSteps run;
  EXPECT_TRUE(run.pacer.IsDueNow());
  EXPECT_TRUE(run.Step(1us));
  run.pacer.Painted();
  EXPECT_FALSE(run.pacer.IsDueNow());
}

class SteadyPaceTest : public ::testing::TestWithParam<nanoseconds> {};

// However long a step takes, the clock is read about every millisecond (or
// at every step, when one takes longer), yet not more often than needed: it
// waits for kMaxStride steps or half a millisecond.
TEST_P(SteadyPaceTest, ReadsTheClockAboutEveryMillisecond) {
  const nanoseconds step = GetParam();
  PacedSteps run;
  run.pacer.Painted();
  run.Steps(100, step);  // the pace is found
  const std::size_t settled = run.reads.size();
  run.Steps(5000, step);

  ASSERT_GT(run.reads.size(), settled + 1);
  EXPECT_LE(run.LongestGap(settled - 1), std::max<nanoseconds>(PaintPacer::kReadInterval, step));
  for (std::size_t i = settled; i < run.reads.size(); ++i) {
    const nanoseconds gap = run.reads[i].at - run.reads[i - 1].at;
    const std::int64_t steps = run.reads[i].after_steps - run.reads[i - 1].after_steps;
    EXPECT_TRUE(steps >= PaintPacer::kMaxStride || gap >= PaintPacer::kReadInterval / 2)
        << steps << " steps in " << gap.count() << " ns";
  }
}

// Once the interval has passed, the paint comes within one read.
TEST_P(SteadyPaceTest, FindsThePaintDueSoonAfterTheInterval) {
  const nanoseconds step = GetParam();
  PacedSteps run;
  run.Steps(100, step);
  run.pacer.Painted();
  const nanoseconds painted_at = run.now;
  while (!run.Step(step)) ASSERT_LT(run.now - painted_at, 1s);
  EXPECT_GE(run.now - painted_at, kPaintInterval);
  EXPECT_LE(run.now - painted_at,
            kPaintInterval + std::max<nanoseconds>(PaintPacer::kReadInterval, step));
}

INSTANTIATE_TEST_SUITE_P(StepLengths, SteadyPaceTest,
                         ::testing::Values(nanoseconds(100), 1us, 20us, 300us, 700us, 2ms, 10ms),
                         [](const auto& row) { return std::to_string(row.param.count()) + "ns"; });

// The check pass runs at memory speed and the renames at the folder's: when
// steps turn slow at once, the stride falls to one step at the first read.
TEST(PaintPacerTest, StepsTurningSlowAreReadWithinTheStrideCap) {
  PacedSteps run;
  run.pacer.Painted();
  run.Steps(1000, nanoseconds(100));
  const std::size_t fast_reads = run.reads.size();
  run.Steps(200, 10ms);

  // The window manager waits a second for an answer.
  EXPECT_LE(run.LongestGap(fast_reads - 1), PaintPacer::kMaxStride * 10ms);
  EXPECT_LT(run.LongestGap(fast_reads - 1), 1s);
  EXPECT_EQ(run.LongestGap(fast_reads), 10ms);
}

// Time spent on the window's events between two steps is not the steps':
// the next step reads the clock, so a paint due meanwhile is not put off,
// and the steps keep their pace.
TEST(PaintPacerTest, ResumeReadsAtTheNextStepAndKeepsThePace) {
  PacedSteps run;
  run.Steps(200, 1us);
  run.pacer.Painted();
  run.now += 60ms;
  run.pacer.Resume();
  EXPECT_TRUE(run.Step(1us));

  run.pacer.Painted();
  const std::size_t before = run.reads.size();
  run.Steps(10 * PaintPacer::kMaxStride, 1us);
  EXPECT_LE(run.reads.size() - before, 11u);
}

}  // namespace
}  // namespace kestrova::widgets
