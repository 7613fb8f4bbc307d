#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <functional>
#include <memory>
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
  bar.rule().SetMaximum(2 * files);
  bar.rule().SetStep(1);
  bar.rule().AdvanceBy(2 * files);
  for (int i = 0; i < 2 * files; ++i) bar.rule().StepIt();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressBarRunTest,
    ::testing::ValuesIn(std::vector<RunCase>{
        {"default_step_is_ten", [](ProgressBar& b) { b.rule().StepIt(); }, 100, 10},
        {"advance_stops_at_maximum", [](ProgressBar& b) { b.rule().AdvanceBy(250); }, 100, 100},
        {"step_past_maximum_starts_over",
         [](ProgressBar& b) {
           b.setPosition(95);
           b.rule().StepIt();
         },
         100, 0},
        {"complete_run_of_three", [](ProgressBar& b) { FullRun(b, 3); }, 6, 5},
        {"complete_run_above_default_maximum", [](ProgressBar& b) { FullRun(b, 80); }, 160, 159},
        {"smaller_maximum_pulls_position_in",
         [](ProgressBar& b) {
           b.setPosition(90);
           b.rule().SetMaximum(40);
         },
         40, 40},
    }),
    [](const auto& row) { return std::string(row.param.label); });

// Qt would draw an equal minimum and maximum as a busy bar.
TEST(ProgressBarTest, EmptyRangeShowsEmptyBarNotBusyBar) {
  ProgressBar bar;
  bar.rule().SetMaximum(0);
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
  bar.rule().SetMaximum(1'000'000);  // one step moves no pixel, so Qt itself paints nothing
  bar.rule().SetStep(1);
  QTest::qWait(ProgressBar::kRepaintIntervalMs + 20);

  PaintCounter counter;
  bar.installEventFilter(&counter);
  bar.rule().StepIt();
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(bar.value(), 1);
}

// A run's steps reach Qt's widget only at the paints, which the bar's clock
// paces; each step here takes a microsecond of that clock.
class ProgressBarInRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_.resize(573, 16);
    bar_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar_));
    bar_.rule().SetMaximum(1'000'000);
    bar_.rule().SetStep(1);
    bar_.repaint();  // painted at the clock's time, so no step is due yet
  }

  void Step() {
    now_ += std::chrono::microseconds(1);
    bar_.rule().StepIt();
  }
  // How many steps until the next paint; 0 when none comes within a second.
  int StepsUntilAPaint() {
    const int paints = paints_;
    for (int i = 1; i <= 1'000'000; ++i) {
      Step();
      if (paints_ > paints) return i;
    }
    return 0;
  }

  std::chrono::nanoseconds now_ = std::chrono::hours(1);
  ProgressBar bar_{nullptr, [this] { return now_; }};
  int paints_ = 0;
  int qt_value_at_paint_ = -1;
  std::function<void()> at_paint_ = [this] {
    ++paints_;
    qt_value_at_paint_ = bar_.value();
  };
};

TEST_F(ProgressBarInRunTest, QtLearnsOfStepsAtPaintsAndWhenTheRunEnds) {
  {
    ProgressBar::Run run(bar_, at_paint_);
    for (int i = 0; i < 300; ++i) Step();
    EXPECT_EQ(paints_, 0);
    EXPECT_EQ(bar_.rule().position(), 300);
    EXPECT_EQ(bar_.value(), 0);

    // The interval is 50,000 steps; the paint comes within a millisecond of it.
    const int steps = StepsUntilAPaint();
    EXPECT_GE(steps + 300, 50'000);
    EXPECT_LE(steps + 300, 51'000);
    EXPECT_EQ(paints_, 1);
    EXPECT_EQ(qt_value_at_paint_, bar_.rule().position());
    Step();
    EXPECT_NE(bar_.value(), bar_.rule().position());
  }
  EXPECT_EQ(bar_.value(), bar_.rule().position());
  EXPECT_EQ(bar_.maximum(), 1'000'000);
}

// A run's settings are not paint points: its first paint shows the full bar
// that its set-up makes, before the first pass starts it over.
TEST_F(ProgressBarInRunTest, FirstPaintOfARunShowsItsSetUpsFullBar) {
  now_ += std::chrono::milliseconds(ProgressBar::kRepaintIntervalMs);
  ProgressBar::Run run(bar_, at_paint_);
  bar_.rule().SetMaximum(10);
  bar_.rule().SetStep(1);
  EXPECT_EQ(paints_, 0);
  bar_.rule().AdvanceBy(10);
  EXPECT_EQ(paints_, 1);
  EXPECT_EQ(qt_value_at_paint_, 10);
  EXPECT_EQ(bar_.maximum(), 10);
}

// Handling the window's events at a paint can take long; a paint due when
// they are done comes at the very next step.
TEST_F(ProgressBarInRunTest, PaintDueAfterTheWindowsEventsComesAtTheNextStep) {
  ProgressBar::Run run(bar_, [this] {
    at_paint_();
    now_ += std::chrono::milliseconds(ProgressBar::kRepaintIntervalMs + 10);
  });
  ASSERT_GT(StepsUntilAPaint(), 1);
  EXPECT_EQ(StepsUntilAPaint(), 1);
  EXPECT_EQ(StepsUntilAPaint(), 1);
  EXPECT_EQ(paints_, 3);
}

// The bar as the application draws it (Fusion), beside Qt's own bar of the
// same size and range drawn by the same style.
class ProgressBarLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (QProgressBar* bar : {static_cast<QProgressBar*>(&bar_), &reference_}) {
      bar->setStyle(style_.get());
      bar->setTextVisible(false);
      bar->setRange(0, 1000);
      bar->resize(573, 16);
    }
  }
  QImage Ours(int value) {
    bar_.setPosition(value);
    return bar_.grab().toImage();
  }
  QImage Qts(int value) {
    reference_.setValue(value);
    return reference_.grab().toImage();
  }

  std::unique_ptr<QStyle> style_{QStyleFactory::create(QStringLiteral("Fusion"))};
  ProgressBar bar_;
  QProgressBar reference_;
};

TEST_F(ProgressBarLookTest, EmptyAndFullAreTheStylesOwnDrawing) {
  bar_.rule().SetMaximum(1000);
  EXPECT_EQ(Ours(0), Qts(0));
  EXPECT_EQ(Ours(1000), Qts(1000));
}

// A bar showing its text is drawn by Qt's own bar, text and all.
TEST_F(ProgressBarLookTest, BarWithTextIsQtsOwnDrawing) {
  bar_.rule().SetMaximum(1000);
  bar_.setTextVisible(true);
  reference_.setTextVisible(true);
  EXPECT_EQ(Ours(500), Qts(500));
}

// Every column of a partly filled bar is the full bar's inside the fill,
// which ends where the style would end it and in the full bar's own edge
// (its first column), and the empty bar's beyond it.
TEST_F(ProgressBarLookTest, PartlyFilledBarIsTheFullOneAsFarAsTheFillReaches) {
  bar_.rule().SetMaximum(1000);
  const QImage empty = Qts(0), full = Qts(1000);
  for (const int value : {1, 2, 250, 500, 999}) {
    const QImage image = Ours(value);
    ASSERT_EQ(image.size(), full.size());
    // Fusion fills this share of the bar's width.
    const int fill_end = value * full.width() / 1000;
    for (int x = 0; x < image.width(); ++x) {
      const QImage& expected = x < fill_end ? full : empty;
      const int from = x == fill_end - 1 ? 0 : x;
      EXPECT_EQ(image.copy(x, 0, 1, image.height()), expected.copy(from, 0, 1, image.height()))
          << "column " << x << " at " << value;
    }
  }
}

#ifdef Q_OS_LINUX
// The threads of Qt's painting pool, by the scheduler's count of each thread
// of this process: the CPU time they have used, and whether every one is
// asleep (waiting for work).
struct PoolThreads {
  long long nanoseconds = 0;
  bool asleep = true;
};
PoolThreads ReadPoolThreads() {
  PoolThreads pool;
  for (const QString& tid :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled)")) continue;
    QFile schedstat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (schedstat.open(QIODevice::ReadOnly))
      pool.nanoseconds += schedstat.readAll().split(' ').value(0).toLongLong();
    // The state follows the name's closing parenthesis.
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray line = stat.readAll();
      if (line.mid(line.lastIndexOf(')') + 2, 1) != "S") pool.asleep = false;
    }
  }
  return pool;
}

// A run paints the bar twenty times a second while it renames on the same
// thread; a paint that waits for other threads holds the renames up.
TEST_F(ProgressBarLookTest, PaintsWithoutQtsPaintingThreads) {
  bar_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar_));
  bar_.rule().SetMaximum(1000);
  bar_.repaint();
  // Drawing the bar's two looks may have used the pool; its threads are let
  // finish and go to sleep first.
  PoolThreads before = ReadPoolThreads();
  for (int i = 0; i < 500 && !before.asleep; ++i) {
    QTest::qSleep(10);
    before = ReadPoolThreads();
  }
  ASSERT_TRUE(before.asleep);
  for (int value = 1; value <= 1000; value += 10) {
    bar_.setPosition(value);
    bar_.repaint();
  }
  EXPECT_EQ(ReadPoolThreads().nanoseconds, before.nanoseconds);
}
#endif

}  // namespace
}  // namespace kestrova::widgets
