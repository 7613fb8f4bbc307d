// A run holds the UI thread, yet the window stays alive and deaf: at the
// bar's paints it handles paints and close requests, while keys, clicks,
// queued calls and timers aimed at it start nothing until the run is over.

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/dialog_answer.h"
#include "support/row_name.h"
#include "support/window_fixture.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressBar.h"

namespace kestrova::testing {
namespace {

using widgets::ProgressBar;

// At the bar's first paint inside a run, posts itself an event; when the
// window handles it there (the run goes on meanwhile), it waits past the
// repaint interval, so that the run's next step is another paint point, and
// calls `during`, whose posted events the window meets at that next point.
class AtFirstPaint : public QObject {
 public:
  std::function<void()> during;
  bool in_run = false;
  int paints_in_run = 0;
  int paints_showing_the_rule = 0;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !in_run) return false;
    auto* bar = static_cast<widgets::ProgressBar*>(watched);
    if (bar->value() == bar->rule().position()) ++paints_showing_the_rule;
    if (paints_in_run++ == 0) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    return false;
  }

 protected:
  void customEvent(QEvent*) override {
    if (!in_run) return;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(widgets::ProgressBar::kRepaintIntervalMs + 25));
    if (during) during();
  }
};

class BusyRunTest : public WindowFixture<> {
 protected:
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    answer_.emplace([this](QMessageBox& box) {
      dialog_texts_.push_back(box.text());
      return QMessageBox::Ok;
    });
  }
  void TearDown() override { WindowFixture::TearDown(); }

  // Opens the window on `files` .txt files with txt typed, ready to start.
  void OpenReady(int files) {
    for (int i = 0; i < files; ++i) folder_.AddFile("f" + std::to_string(i) + ".txt");
    OpenWindow();
    Control<QLineEdit>("Edit2")->setText("txt");
    ASSERT_TRUE(Control<QPushButton>("TestButton")->isEnabled());
    bar_ = Control<ProgressBar>("ProgressBar1");
    bar_->installEventFilter(&probe_);
  }

  void Run() {
    // The bar's last paint is long enough ago that the run's first step paints.
    std::this_thread::sleep_for(std::chrono::milliseconds(ProgressBar::kRepaintIntervalMs + 25));
    probe_.in_run = true;
    Control<QPushButton>("TestButton")->click();
    probe_.in_run = false;
  }

  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::path(folder_.path()) / name);
  }

  AtFirstPaint probe_;
  ProgressBar* bar_ = nullptr;
  std::vector<QString> dialog_texts_;
};

TEST_F(BusyRunTest, KeysAndClicksDuringARunAreDiscardedNotQueued) {
  OpenReady(6);
  QLineEdit* edit3 = Control<QLineEdit>("Edit3");
  QPushButton* exit_button = Control<QPushButton>("SelectButton");
  probe_.during = [&] {
    for (QWidget* target : {static_cast<QWidget*>(edit3), Control<QWidget>("Edit2")}) {
      QCoreApplication::postEvent(
          target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    }
    const QPointF centre = QRectF(exit_button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(exit_button,
                                  new QMouseEvent(type, centre, exit_button->mapToGlobal(centre),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
  };
  Run();
  // Whatever was still queued would be handled now.
  QCoreApplication::processEvents();

  EXPECT_GT(probe_.paints_in_run, 1);
  EXPECT_TRUE(Exists("aaa-005.txt"));
  EXPECT_EQ(edit3->text(), "aaa-");
  EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), "");
  EXPECT_TRUE(window_->isVisible()) << "a click on the exit button was applied";
  // The window takes input again once the run is over.
  QTest::keyClick(edit3, Qt::Key_End);
  QTest::keyClick(edit3, Qt::Key_X);
  EXPECT_EQ(edit3->text(), "aaa-x");
}

TEST_F(BusyRunTest, NothingQueuedOrTimedStartsWorkMidRun) {
  OpenReady(6);
  widgets::FileListBox* list = Control<widgets::FileListBox>("FileListBox1");
  int readings = 0;
  QObject::connect(list, &widgets::FileListBox::changed, list, [&] { ++readings; });
  bool queued_ran_in_run = false, timer_ran_in_run = false, window_timer_ran_in_run = false;
  bool timer_ran = false;
  probe_.during = [&] {
    QMetaObject::invokeMethod(
        window_.get(),
        [&] {
          queued_ran_in_run = probe_.in_run;
          window_->btnBrowseClick();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(1, window_.get(), [&] { window_timer_ran_in_run = probe_.in_run; });
    QTimer::singleShot(1, [&] {
      timer_ran = true;
      timer_ran_in_run = probe_.in_run;
    });
  };
  Run();
  EXPECT_FALSE(queued_ran_in_run);
  EXPECT_FALSE(timer_ran_in_run);
  EXPECT_FALSE(window_timer_ran_in_run);
  // Only the run's own re-read listed the folder.
  EXPECT_EQ(readings, 1);
  EXPECT_TRUE(Exists("aaa-005.txt"));
  // A timer waits for the run, it is not lost.
  EXPECT_TRUE(QTest::qWaitFor([&] { return timer_ran; }, 1000));
}

TEST_F(BusyRunTest, CloseDuringARunIsRefusedAndAllowedAfterwards) {
  OpenReady(6);
  probe_.during = [&] {
    QCoreApplication::postEvent(window_.get(), new QCloseEvent);
    QCoreApplication::postEvent(window_->windowHandle(), new QCloseEvent);
  };
  Run();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(Exists("aaa-005.txt"));
  EXPECT_TRUE(window_->close());
}

TEST_F(BusyRunTest, WindowRepaintsDuringARunAndTheBarShowsTheRuleAtEachPaint) {
  OpenReady(6);
  QLabel* label = Control<QLabel>("Label3");
  struct PaintCount : QObject {
    const bool* in_run = nullptr;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && *in_run) ++paints;
      return false;
    }
  } label_paints;
  label_paints.in_run = &probe_.in_run;
  label->installEventFilter(&label_paints);
  probe_.during = [&] { label->update(); };
  Run();
  EXPECT_GT(label_paints.paints, 0) << "the uncovered label was not painted during the run";
  EXPECT_EQ(probe_.paints_showing_the_rule, probe_.paints_in_run);
  // After a complete run of 6 files Qt's own bar shows 11 of 12.
  EXPECT_EQ(bar_->maximum(), 12);
  EXPECT_EQ(bar_->value(), 11);
}

// Cases where the run stops early: Qt's bar shows the rule's position as
// soon as the run is over, before the dialog that follows.
struct EarlyEnd {
  const char* name;
  const char* width;
  const char* identifier;
  int value;
};

class BusyRunEndTest : public BusyRunTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(BusyRunEndTest, QtsBarShowsTheRuleWhenTheDialogOpens) {
  folder_.AddFile("aaa-000.txt");
  folder_.AddFile("b.txt");
  OpenWindow();
  Control<QLineEdit>("Edit2")->setText("txt");
  Control<QLineEdit>("Edit3")->setText(GetParam().identifier);
  Control<QLineEdit>("Edit4")->setText(GetParam().width);
  bar_ = Control<ProgressBar>("ProgressBar1");
  int value_at_dialog = -1;
  const ScopedDialogAnswer answer([&](QMessageBox&) {
    value_at_dialog = bar_->value();
    return QMessageBox::Ok;
  });
  Control<QPushButton>("TestButton")->click();
  EXPECT_EQ(value_at_dialog, GetParam().value);
  EXPECT_EQ(bar_->value(), GetParam().value);
  EXPECT_EQ(bar_->maximum(), 4);
}

INSTANTIATE_TEST_SUITE_P(Runs, BusyRunEndTest,
                         ::testing::Values(
                             // the first name gets its own name back: conflict at index 0
                             EarlyEnd{"Conflict", "3", "aaa-", 0},
                             // the width is not a number: the bar stays full
                             EarlyEnd{"ConversionError", "abc", "aaa-", 4}),
                         RowName());

}  // namespace
}  // namespace kestrova::testing
