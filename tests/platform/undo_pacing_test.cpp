// The keep-alive of a long undo: called while the undo is planned and while
// it is carried out, never more often than its interval, and with the same
// result as an undo without one. A real run in a real folder; the undo's
// calls in the folder are slowed down, so that a few files make a long undo.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/progress_rule.h"
#include "platform/journal_system.h"
#include "platform/renamer.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using Clock = std::chrono::steady_clock;
using journal::UndoCalls;
using std::chrono::milliseconds;

// How long the undo's calls take in the folder: each name read, each rename.
milliseconds read_delay{0};
milliseconds rename_delay{0};

class SlowRenamer final : public engine::FolderRenamer {
 public:
  explicit SlowRenamer(std::unique_ptr<engine::FolderRenamer> renamer)
      : renamer_(std::move(renamer)) {}
  bool IsStillAtItsPath() override { return renamer_->IsStillAtItsPath(); }
  engine::FileResult Rename(const std::string& from, const std::string& to) override {
    std::this_thread::sleep_for(rename_delay);
    return renamer_->Rename(from, to);
  }

 private:
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

// The system's calls, each slowed as the test says.
UndoCalls SlowCalls() {
  return {
      .renamer =
          [](std::shared_ptr<const ListedFolder> folder) -> std::unique_ptr<engine::FolderRenamer> {
        return std::make_unique<SlowRenamer>(journal::SystemUndoCalls().renamer(std::move(folder)));
      },
      .read_names =
          [](std::shared_ptr<const ListedFolder> folder, journal::Pacer& pacer) {
            // The names are read as the system reads them; each takes its time.
            auto names = journal::SystemUndoCalls().read_names(folder, pacer);
            for ([[maybe_unused]] const auto& entry :
                 std::filesystem::directory_iterator(folder->path())) {
              std::this_thread::sleep_for(read_delay);
              pacer.Step();
            }
            return names;
          },
      .remove = journal::SystemUndoCalls().remove,
  };
}

class UndoKeepAlive : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", (state_.path() + "/state").c_str(), 1);
    journal::CurrentUndoCalls() = SlowCalls();
  }
  void TearDown() override {
    journal::CurrentUndoCalls() = journal::SystemUndoCalls();
    read_delay = rename_delay = milliseconds(0);
  }

  // A finished run of `count` files f<i>.txt → n-<i>.txt.
  void Run(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) folder_.AddFile("f" + std::to_string(i) + ".txt");
    const auto listed = ListedFolder::Open(folder_.path());
    const auto renamer = MakeNoReplaceRenamer(listed);
    const auto run_journal = MakeRunJournal(listed);
    std::vector<std::string> names = folder_.Names();
    engine::ProgressRule progress;
    const engine::RunRequest request{
        .extension = "txt", .identifier = "n-", .width = "2", .start = "0"};
    ASSERT_EQ(engine::RunRename(names, request, progress, *renamer, run_journal.get()).status,
              engine::RunStatus::Done);
  }

  testing::TempFolder state_;
  testing::TempFolder folder_;
};

// When each call of the keep-alive started and ended.
struct Calls {
  std::vector<std::pair<Clock::time_point, Clock::time_point>> times;
  KeepAlive keep_alive() {
    return [this] {
      const auto start = Clock::now();
      std::this_thread::sleep_for(milliseconds(5));
      times.emplace_back(start, Clock::now());
    };
  }
};

TEST_F(UndoKeepAlive, IsCalledWhileASlowUndoIsPlannedAndWhileItIsCarriedOut) {
  // A call is due at the first step that comes a full interval after the
  // last one; with steps of 60 ms that is every step after the first (six
  // names read, or six renames).
  struct Phase {
    const char* name;
    milliseconds read, rename;
    bool slow_renames;  // else reading the names is slow
  };
  const Phase phases[] = {
      {"slow reading", milliseconds(60), milliseconds(0), false},
      {"slow renames", milliseconds(0), milliseconds(60), true},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    Run(6);
    read_delay = phase.read;
    rename_delay = phase.rename;
    Calls planning, carrying_out;
    const UndoOffer offer = FindLastRun(folder_.path(), planning.keep_alive());
    ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
    ASSERT_EQ(offer.plan.renames_back, 6u);
    read_delay = milliseconds(0);
    const UndoResult result = CarryOutUndo(offer, carrying_out.keep_alive());
    EXPECT_EQ(result.renamed_back, 6u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_TRUE(folder_.Has("f" + std::to_string(i) + ".txt")) << i;
    EXPECT_GE((phase.slow_renames ? carrying_out : planning).times.size(), 5u);
    EXPECT_EQ(FindLastRun(folder_.path()).state, UndoOffer::State::Nothing)
        << "the undo was not marked";
    for (const std::string& name : folder_.Names())
      std::filesystem::remove(testing::TempFolder::Fs(folder_ / name));
  }
}

TEST_F(UndoKeepAlive, IsNeverCalledSoonerThanItsIntervalAfterTheLastCall) {
  Run(40);
  read_delay = milliseconds(2);
  rename_delay = milliseconds(3);
  Calls calls;
  const UndoOffer offer = FindLastRun(folder_.path(), calls.keep_alive());
  CarryOutUndo(offer, calls.keep_alive());
  ASSERT_GE(calls.times.size(), 2u);
  for (std::size_t i = 1; i < calls.times.size(); ++i)
    EXPECT_GE(calls.times[i].first - calls.times[i - 1].second, journal::Pacer::kInterval)
        << "call " << i;
}

TEST_F(UndoKeepAlive, AnUndoWithoutOneGivesTheSameResult) {
  Run(6);
  folder_.AddFile("f2.txt", "another");  // the old name taken again: n-02.txt stays
  const UndoOffer offer = FindLastRun(folder_.path());
  const UndoResult result = CarryOutUndo(offer);
  EXPECT_EQ(result.renamed_back, 5u);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].old_name, "n-02.txt");
  EXPECT_TRUE(folder_.Has("n-02.txt"));
  EXPECT_EQ(FindLastRun(folder_.path()).state, UndoOffer::State::Problem)
      << "marked undone with a name still to put back";
}

}  // namespace
}  // namespace kestrova::platform
