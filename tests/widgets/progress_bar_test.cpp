#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "widgets/ProgressBar.h"

namespace kestrova::widgets {
namespace {

TEST(ProgressBarTest, StartsAtZeroOfHundredWithoutText) {
  const ProgressBar bar;
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 100);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(bar.isTextVisible());
}

struct RunCase {
  const char* label;
  std::function<void(ProgressBar&)> run;
  int maximum;
  int value;
};

void PrintTo(const RunCase& row, std::ostream* out) {
  *out << row.label;
}

class ProgressBarRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgressBarRunTest, ShowsTheRulesPosition) {
  ProgressBar bar;
  GetParam().run(bar);
  EXPECT_EQ(bar.rule().maximum(), GetParam().maximum);
  EXPECT_EQ(bar.maximum(), GetParam().maximum);
  EXPECT_EQ(bar.rule().position(), GetParam().value);
  EXPECT_EQ(bar.value(), GetParam().value);
}

// The run of n files: maximum 2n, step 1, advance by 2n, then one step per file and pass.
void FullRun(ProgressBar& bar, int files) {
  bar.SetMaximum(2 * files);
  bar.SetStep(1);
  bar.AdvanceBy(2 * files);
  for (int i = 0; i < 2 * files; ++i) bar.StepIt();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressBarRunTest,
    ::testing::ValuesIn(std::vector<RunCase>{
        {"default_step_is_ten", [](ProgressBar& b) { b.StepIt(); }, 100, 10},
        {"advance_stops_at_maximum", [](ProgressBar& b) { b.AdvanceBy(250); }, 100, 100},
        {"step_past_maximum_starts_over",
         [](ProgressBar& b) {
           b.setPosition(95);
           b.StepIt();
         },
         100, 0},
        {"complete_run_of_three", [](ProgressBar& b) { FullRun(b, 3); }, 6, 5},
        {"complete_run_above_default_maximum", [](ProgressBar& b) { FullRun(b, 80); }, 160, 159},
        {"smaller_maximum_pulls_position_in",
         [](ProgressBar& b) {
           b.setPosition(90);
           b.SetMaximum(40);
         },
         40, 40},
    }),
    [](const auto& row) { return std::string(row.param.label); });

// Qt would draw an equal minimum and maximum as a busy bar.
TEST(ProgressBarTest, EmptyRangeShowsEmptyBarNotBusyBar) {
  ProgressBar bar;
  bar.SetMaximum(0);
  EXPECT_EQ(bar.rule().maximum(), 0);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_GT(bar.maximum(), bar.minimum());
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A run holds the UI thread: the bar must paint itself, without the event loop.
TEST(ProgressBarTest, StepPaintsWhenIntervalHasPassed) {
  ProgressBar bar;
  bar.resize(573, 16);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  bar.SetMaximum(1'000'000);  // one step moves no pixel, so Qt itself paints nothing
  bar.SetStep(1);
  QTest::qWait(ProgressBar::kRepaintIntervalMs + 20);

  PaintCounter counter;
  bar.installEventFilter(&counter);
  bar.StepIt();
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(bar.value(), 1);
}

}  // namespace
}  // namespace kestrova::widgets
