// The keep-alive of a long undo: called while the undo is planned and while
// it is carried out, never more often than its interval, and with the same
// result as an undo without one. The folder is held in memory and each of its
// calls takes a set time, so that a few files make a long undo.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/journal_common.h"
#include "support/memory_folder_view.h"

namespace kestrova::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using MapView = kestrova::testing::MemoryFolderView;

// Names to files, reading each name and each rename taking a set time.
struct SlowFolder final : journal::RunFolder, engine::FolderRenamer {
  std::map<std::string, std::uint64_t> files;
  milliseconds read_delay{0};
  milliseconds rename_delay{0};

  engine::FolderRenamer& Renamer() override { return *this; }
  std::unique_ptr<engine::FolderView> ReadNames(journal::Pacer& pacer) override {
    auto view = std::make_unique<MapView>();
    for (const auto& [name, file] : files) {
      std::this_thread::sleep_for(read_delay);
      pacer.Step();
      view->files[name] = file;
    }
    return view;
  }
  engine::RenameResult RemoveName(const std::string& name) override {
    files.erase(name);
    return {};
  }

  bool IsStillAtItsPath() override { return true; }
  engine::RenameResult Rename(const std::string& from, const std::string& to) override {
    std::this_thread::sleep_for(rename_delay);
    if (files.contains(to)) return {engine::RenameError::TargetExists, {}};
    const auto node = files.extract(from);
    if (node.empty()) return {engine::RenameError::NotFound, {}};
    files[to] = node.mapped();
    return {};
  }
};

// One finished run of `count` renames, f<i> → n<i>, in one folder.
class OneRunStore final : public journal::JournalStore {
 public:
  explicit OneRunStore(std::size_t count) {
    run_.folder = "/photos";
    run_.finished = run_.complete = true;
    for (std::size_t i = 0; i < count; ++i) {
      run_.renames.push_back({"f" + std::to_string(i), "n" + std::to_string(i)});
      folder.files["n" + std::to_string(i)] = i + 1;
    }
    run_.planned = count;
  }

  std::string FilePath(const std::string& name) const override { return "/state/" + name; }
  std::vector<std::string> RunFiles() override { return {journal::RunFileName(1, 1)}; }
  engine::JournalReading Read(const std::string&, bool) override { return {run_, {}}; }
  std::string ReadTail(const std::string&) override { return {}; }
  std::string Append(const std::string&, const std::string&) override {
    ++marks;
    return {};
  }
  std::shared_ptr<const void> Lock(const std::string&) override { return std::make_shared<int>(0); }
  void RemoveIfEmpty(const std::string&) override {}
  bool ProcessIsGone(const engine::JournalRun&) override { return true; }
  // A store that is only read from.
  std::unique_ptr<journal::RunFile> CreateRunFile(const std::string&, std::string&) override {
    return nullptr;
  }
  std::string FlushFolder() override { return {}; }
  void Remove(const std::string&) override {}
  std::unique_ptr<journal::RunFolder> OpenRunFolder(const engine::JournalRun&, const std::string&,
                                                    std::string&) override {
    // The one folder, lent to each undo step that opens it.
    struct Lent final : journal::RunFolder {
      SlowFolder& folder;
      explicit Lent(SlowFolder& f) : folder(f) {}
      engine::FolderRenamer& Renamer() override { return folder; }
      std::unique_ptr<engine::FolderView> ReadNames(journal::Pacer& pacer) override {
        return folder.ReadNames(pacer);
      }
      engine::RenameResult RemoveName(const std::string& name) override {
        return folder.RemoveName(name);
      }
    };
    return std::make_unique<Lent>(folder);
  }

  SlowFolder folder;
  int marks = 0;

 private:
  engine::JournalRun run_;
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

const journal::WantedFolder kAnyFolder{
    .path = "/photos", .exists = true, .is_run_folder = [](const engine::JournalRun&) {
      return true;
    }};

TEST(UndoKeepAlive, IsCalledWhileASlowUndoIsPlannedAndWhileItIsCarriedOut) {
  // A call is due at the first step that comes a full interval after the
  // last one; with steps of 60 ms that is every step after the first (six
  // names read, or six renames).
  struct Phase {
    const char* name;
    milliseconds read_delay, rename_delay;
    bool slow_renames;  // else reading the names is slow
  };
  const Phase phases[] = {
      {"slow reading", milliseconds(60), milliseconds(0), false},
      {"slow renames", milliseconds(0), milliseconds(60), true},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    OneRunStore store(6);
    store.folder.read_delay = phase.read_delay;
    store.folder.rename_delay = phase.rename_delay;
    Calls planning, carrying_out;
    const UndoOffer offer = journal::FindLastRun(store, kAnyFolder, planning.keep_alive());
    ASSERT_EQ(offer.state, UndoOffer::State::Ready);
    ASSERT_EQ(offer.plan.renames_back, 6u);
    store.folder.read_delay = milliseconds(0);
    const UndoResult result = journal::CarryOutUndo(store, offer, carrying_out.keep_alive());
    EXPECT_EQ(result.renamed_back, 6u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(store.marks, 1);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_TRUE(store.folder.files.contains("f" + std::to_string(i))) << i;
    EXPECT_GE((phase.slow_renames ? carrying_out : planning).times.size(), 5u);
  }
}

TEST(UndoKeepAlive, IsNeverCalledSoonerThanItsIntervalAfterTheLastCall) {
  OneRunStore store(40);
  store.folder.read_delay = milliseconds(2);
  store.folder.rename_delay = milliseconds(3);
  Calls calls;
  const UndoOffer offer = journal::FindLastRun(store, kAnyFolder, calls.keep_alive());
  journal::CarryOutUndo(store, offer, calls.keep_alive());
  ASSERT_GE(calls.times.size(), 2u);
  for (std::size_t i = 1; i < calls.times.size(); ++i)
    EXPECT_GE(calls.times[i].first - calls.times[i - 1].second, journal::Pacer::kInterval)
        << "call " << i;
}

TEST(UndoKeepAlive, AnUndoWithoutOneGivesTheSameResult) {
  OneRunStore store(6);
  store.folder.files["f2"] = 99;  // the old name taken again: n2 stays
  const UndoOffer offer = journal::FindLastRun(store, kAnyFolder);
  const UndoResult result = journal::CarryOutUndo(store, offer);
  EXPECT_EQ(result.renamed_back, 5u);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].old_name, "n2");
  EXPECT_TRUE(store.folder.files.contains("n2"));
  EXPECT_EQ(store.marks, 0) << "marked undone with a name still to put back";
}

}  // namespace
}  // namespace kestrova::platform
