#include "platform/interval_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace kestrova::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr nanoseconds kPaintInterval = 50ms;

// Steps that take the time the test says, on a clock that moves only with them.
class PacedSteps {
 public:
  IntervalPacer pacer{kPaintInterval, IntervalPacer::Start::Due, [this] { return now; }};
  nanoseconds now = 1h;  // any time; the pacer knows no epoch

  // One step taking `length`; whether the pacer found a paint due.
  bool Step(nanoseconds length) {
    now += length;
    return pacer.IsDueNow();
  }
};

TEST(IntervalPacerTest, FirstStepIsDueBeforeAnyPaint) {
  PacedSteps run;
  EXPECT_TRUE(run.pacer.IsDueNow());
  EXPECT_TRUE(run.Step(1us));
  run.pacer.Done();
  EXPECT_FALSE(run.pacer.IsDueNow());
}

class SteadyPaceTest : public ::testing::TestWithParam<nanoseconds> {};

// Whatever a step takes, the paint is due at the first step past the interval.
TEST_P(SteadyPaceTest, PaintIsDueAtTheFirstStepPastTheInterval) {
  const nanoseconds step = GetParam();
  PacedSteps run;
  for (int i = 0; i < 1000; ++i) run.Step(step);
  run.pacer.Done();
  const nanoseconds painted_at = run.now;
  while (!run.Step(step)) ASSERT_LT(run.now - painted_at, kPaintInterval);
  EXPECT_GE(run.now - painted_at, kPaintInterval);
  EXPECT_LT(run.now - painted_at, kPaintInterval + step);
}

INSTANTIATE_TEST_SUITE_P(StepLengths, SteadyPaceTest,
                         ::testing::Values(nanoseconds(100), 1us, 300us, 2ms, 10ms, 150ms),
                         [](const auto& row) { return std::to_string(row.param.count()) + "ns"; });

// The check pass runs at memory speed and the renames at the folder's: when
// the steps turn slow at once, the first slow step past the interval paints,
// so the window answers its manager within one step.
TEST(IntervalPacerTest, StepsTurningSlowPaintAtTheFirstStepPastTheInterval) {
  PacedSteps run;
  run.pacer.Done();
  for (int i = 0; i < 100000; ++i) run.Step(100ns);  // 10 ms at memory speed
  int slow_steps = 0;
  while (!run.Step(150ms)) ++slow_steps;
  EXPECT_EQ(slow_steps, 0);
  run.pacer.Done();
  EXPECT_FALSE(run.pacer.IsDueNow());
  EXPECT_TRUE(run.Step(150ms));
}

// The keep-alive of long work comes first an interval after the work began.
TEST(IntervalPacerTest, StartingAfterAnIntervalIsNotDueAtOnce) {
  nanoseconds now = 1h;
  IntervalPacer pacer{kPaintInterval, IntervalPacer::Start::AfterAnInterval, [&] { return now; }};
  EXPECT_FALSE(pacer.IsDueNow());
  now += kPaintInterval - 1ns;
  EXPECT_FALSE(pacer.IsDueNow());
  now += 1ns;
  EXPECT_TRUE(pacer.IsDueNow());
}

// The coarse clock, read at every step, can lag the precise one by more than
// its tick; whatever it lagged by when the last paint was done, the next
// comes no sooner than the interval after it by the precise clock, and at
// the first step once it has passed.
TEST(IntervalPacerTest, ACoarseClockLaggingAtThePaintBringsTheNextNoSooner) {
  for (const nanoseconds lag : {0ms, 4ms, 9ms}) {
    SCOPED_TRACE(lag.count());
    nanoseconds precise = 1h, coarse = precise - lag;
    IntervalPacer pacer{kPaintInterval, IntervalPacer::Start::Due, [&] { return coarse; },
                        [&] { return precise; }};
    pacer.Done();
    const nanoseconds painted_at = precise;
    // From here the coarse clock keeps up to within a step.
    while (!pacer.IsDueNow()) {
      precise += 1ms;
      coarse = precise - 1ms;
    }
    EXPECT_EQ(precise - painted_at, std::max(kPaintInterval, kPaintInterval - lag + 1ms));
  }
}

// The system's clocks: paced by them, the interval holds by the precise one.
TEST(IntervalPacerTest, WithTheSystemsClocksTheIntervalHoldsByThePreciseOne) {
  IntervalPacer pacer{10ms};
  // Read before the pacer reads it, so the clock's own step (100 ns on
  // Windows) between the two reads cannot shorten what is measured.
  const nanoseconds done_at = IntervalPacer::PreciseNow();
  pacer.Done();
  while (!pacer.IsDueNow()) {
  }
  EXPECT_GE(IntervalPacer::PreciseNow() - done_at, 10ms);
}

// The system's coarse clock moves forward with time.
TEST(IntervalPacerTest, CoarseClockMovesForward) {
  const nanoseconds start = IntervalPacer::CoarseNow();
  nanoseconds now = start;
  // The system's tick is a few milliseconds; a second is far past any.
  for (const auto until = std::chrono::steady_clock::now() + 1s;
       now == start && std::chrono::steady_clock::now() < until;)
    now = IntervalPacer::CoarseNow();
  EXPECT_GT(now, start);
}

}  // namespace
}  // namespace kestrova::platform
