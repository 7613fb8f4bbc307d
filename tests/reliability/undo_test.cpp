// Undo against real folders: runs through the system's renamer and the
// journal on disk, runs cut short by a renamer that stops and by a real
// SIGKILL, damaged and unsafe journals, and the program's --undo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/journal.h"
#include "platform/listed_folder.h"
#include "platform/renamer.h"
#include "support/stopping_renamer.h"
#include "support/temp_folder.h"
#include "undo_fixture.h"

namespace kestrova {
namespace {

using platform::UndoOffer;

TEST_F(Undo, CompleteRunGoesBackAndIsNotOfferedAgain) {
  AddFiles(5);
  const Files before = Snapshot(folder_);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  ASSERT_NE(Snapshot(folder_), before);
  ASSERT_EQ(JournalFiles().size(), 1u);
  EXPECT_EQ(fs::status(state_ / "kestrova").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(JournalFiles()[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const UndoOffer offer = platform::FindLastRun(folder_.string());
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  EXPECT_EQ(offer.plan.renames_back, 5u);
  const platform::UndoResult result = platform::CarryOutUndo(offer);
  EXPECT_EQ(result.renamed_back, 5u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(Snapshot(folder_), before);
  EXPECT_EQ(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Nothing);
}

TEST_F(Undo, RunCutShortAfterKRenamesGoesBack) {
  AddFiles(8);
  const Files before = Snapshot(folder_);
  for (const std::size_t k : {0u, 1u, 5u}) {
    RunOnFolder(k);
    const UndoOffer cut = platform::FindCutShortRun();
    if (k == 0) {
      // Nothing was renamed: no steps, only the journal to mark.
      EXPECT_EQ(cut.state, UndoOffer::State::Nothing);
      EXPECT_EQ(Snapshot(folder_), before);
      EXPECT_EQ(platform::KeepNames(cut), "");
      continue;
    }
    ASSERT_EQ(cut.state, UndoOffer::State::Ready) << cut.problem;
    EXPECT_EQ(cut.plan.renames_back, k);
    platform::CarryOutUndo(cut);
    EXPECT_EQ(Snapshot(folder_), before) << "k = " << k;
    EXPECT_EQ(platform::FindCutShortRun().state, UndoOffer::State::Nothing);
  }
}

// After a restart the run's process id may be another live process's; the
// journal's lock, which went with the run's process, tells.
TEST_F(Undo, ARunCutShortIsOfferedWhileItsProcessIdLivesOn) {
  AddFiles(4);
  {
    // Cut short in this process, which goes on living.
    const auto listed = platform::ListedFolder::Open(folder_.string());
    StoppingRenamer renamer(platform::MakeNoReplaceRenamer(listed), 2);
    const auto journal = platform::MakeRunJournal(listed);
    engine::ProgressRule progress;
    const std::vector<std::string> names = Names();
    try {
      engine::RunRename(names, kRequest, progress, renamer, journal.get());
    } catch (const CutShort&) {
    }
  }
  const UndoOffer offer = platform::FindCutShortRun();
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  EXPECT_EQ(offer.plan.renames_back, 2u);
}

TEST_F(Undo, KeepingTheNamesOfARunCutShortStopsTheQuestion) {
  AddFiles(4);
  RunOnFolder(2);
  {
    // An offer holds the run's journal while it lives, as the window's does
    // while it asks.
    const UndoOffer cut = platform::FindCutShortRun();
    ASSERT_EQ(cut.state, UndoOffer::State::Ready);
    EXPECT_EQ(platform::KeepNames(cut), "");
  }
  EXPECT_EQ(platform::FindCutShortRun().state, UndoOffer::State::Nothing);
  // It can still be undone, by the rules of a run cut short.
  const UndoOffer later = platform::FindLastRun(folder_.string());
  ASSERT_EQ(later.state, UndoOffer::State::Ready);
  EXPECT_EQ(later.plan.renames_back, 2u);
  EXPECT_TRUE(later.plan.skipped.empty());
}

TEST_F(Undo, AFileUnderBothNamesLosesOnlyTheNewOne) {
  AddFiles(3);
  const Files before = Snapshot(folder_);
  RunOnFolder(1);
  // As a kill between link and unlink on the fallback path leaves it.
  const std::vector<std::string> names = {"photo 1.txt", "A-0000001.txt"};
  ASSERT_EQ(link((folder_ / names[0]).c_str(), (folder_ / names[1]).c_str()), 0);
  const UndoOffer cut = platform::FindCutShortRun();
  ASSERT_EQ(cut.state, UndoOffer::State::Ready);
  EXPECT_EQ(cut.plan.renames_back, 1u);
  platform::CarryOutUndo(cut);
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(Undo, AnOldNameTakenAgainIsReportedAndBothFilesStay) {
  AddFiles(3);
  RunOnFolder();
  std::ofstream(folder_ / "photo 1.txt") << "someone else's";
  const Files after = Snapshot(folder_);
  const platform::UndoResult result = [&] {
    const UndoOffer offer = platform::FindLastRun(folder_.string());
    EXPECT_EQ(offer.state, UndoOffer::State::Ready);
    return platform::CarryOutUndo(offer);
  }();
  EXPECT_EQ(result.renamed_back, 2u);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].old_name, "A-0000001.txt");
  EXPECT_EQ(result.failures[0].new_name, "photo 1.txt");
  EXPECT_EQ(Read(folder_ / "photo 1.txt"), "someone else's");
  EXPECT_EQ(Read(folder_ / "A-0000001.txt"), "photo 1.txt");
  EXPECT_EQ(Snapshot(folder_).size(), after.size());

  // The run stays on offer for what it could not put back; once the name is
  // free again, a second undo puts back that file alone.
  fs::remove(folder_ / "photo 1.txt");
  const UndoOffer again = platform::FindLastRun(folder_.string());
  ASSERT_EQ(again.state, UndoOffer::State::Ready) << again.problem;
  EXPECT_EQ(again.plan.renames_back, 1u);
  const platform::UndoResult second = platform::CarryOutUndo(again);
  EXPECT_EQ(second.renamed_back, 1u);
  EXPECT_TRUE(second.failures.empty());
  EXPECT_EQ(Read(folder_ / "photo 1.txt"), "photo 1.txt");
  EXPECT_EQ(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Nothing);
}

TEST_F(Undo, ARefusedRunWritesNoJournal) {
  std::ofstream(folder_ / "A-0000000.txt") << "x";  // gets its own name back: a conflict
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Conflict);
  EXPECT_TRUE(JournalFiles().empty());
}

TEST_F(Undo, NoSafePlaceForTheJournalRefusesTheRun) {
  AddFiles(2);
  const Files before = Snapshot(folder_);
  fs::create_directories(state_ / "kestrova");
  fs::permissions(state_ / "kestrova", fs::perms::all);  // writable by anyone
  const engine::RunOutcome outcome = RunOnFolder();
  EXPECT_EQ(outcome.status, engine::RunStatus::JournalRefused);
  EXPECT_NE(outcome.message.find("无法写入撤销记录"), std::string::npos) << outcome.message;
  EXPECT_EQ(Snapshot(folder_), before);

  fs::remove_all(state_);
  std::ofstream(state_.string()) << "a file where the folder would go";
  EXPECT_EQ(RunOnFolder().status, engine::RunStatus::JournalRefused);
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(Undo, OnlyTheLastTwentyRunsAreKept) {
  AddFiles(1);
  for (int i = 0; i < 23; ++i) {
    RunOnFolder();
    platform::CarryOutUndo(platform::FindLastRun(folder_.string()));
  }
  EXPECT_EQ(JournalFiles().size(), platform::kKeptRuns);
}

// Runs made while the clock stood a year ahead (set back since): the new
// run's file once sorted before theirs, so pruning took it at once.
TEST_F(Undo, TheNewestRunIsKeptAfterTheClockWasSetBack) {
  AddFiles(2);
  RunOnFolder();
  platform::CarryOutUndo(platform::FindLastRun(folder_.string()));
  const std::string undone = JournalFiles().back();
  const auto ahead =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          (std::chrono::system_clock::now() + std::chrono::hours(24 * 365)).time_since_epoch())
          .count();
  for (int i = 0; i < int(platform::kKeptRuns); ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "run-%020lld-1.journal", static_cast<long long>(ahead + i));
    fs::copy_file(undone, state_ / "kestrova" / name);
  }
  fs::remove(undone);

  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const UndoOffer offer = platform::FindLastRun(folder_.string());
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  EXPECT_EQ(offer.plan.renames_back, 2u);
  EXPECT_EQ(JournalFiles().size(), platform::kKeptRuns);
}

// Each way a journal may be unfit: told, and nothing renamed.
TEST_F(Undo, UnfitJournalsAreReportedAndNeverActedOn) {
  AddFiles(3);
  RunOnFolder();
  const std::string journal = JournalFiles().at(0);
  const std::string whole = Read(journal);
  const Files after = Snapshot(folder_);

  // A journal whose header reads is this folder's and is told as unusable;
  // one whose header does not read could be anyone's, and is passed over
  // with a line that names it.
  const auto expect_refused = [&](const std::string& what) {
    const UndoOffer offer = platform::FindLastRun(folder_.string());
    EXPECT_NE(offer.state, UndoOffer::State::Ready) << what;
    if (offer.state == UndoOffer::State::Problem) {
      EXPECT_NE(offer.problem.find("无法使用"), std::string::npos) << what;
    } else {
      ASSERT_EQ(offer.passed_over.size(), 1u) << what;
      EXPECT_NE(offer.passed_over[0].find(JournalFiles().at(0)), std::string::npos) << what;
    }
    EXPECT_EQ(Snapshot(folder_), after) << what;
  };
  // Cut at every length short of the end record: each boundary and mid-record.
  const std::size_t plan_end = whole.size() - engine::EncodeFinished(0, true).size();
  for (std::size_t length = 0; length < plan_end; ++length) {
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    expect_refused("cut at " + std::to_string(length));
  }
  std::string flipped = whole;
  flipped[flipped.size() / 2] ^= 1;
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << flipped;
  expect_refused("a changed byte");

  std::ofstream(journal, std::ios::binary | std::ios::trunc) << whole;
  ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
  expect_refused("another user's");

  const std::string elsewhere = *root_ / "elsewhere.journal";
  fs::rename(journal, elsewhere);
  fs::create_symlink(elsewhere, journal);
  expect_refused("a symbolic link");
}

TEST_F(Undo, AFolderThatIsGoneOrReplacedIsReported) {
  AddFiles(2);
  RunOnFolder();
  fs::rename(folder_, *root_ / "moved");
  UndoOffer offer = platform::FindLastRun(folder_.string());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("已不存在"), std::string::npos) << offer.problem;
  fs::create_directories(folder_);
  std::ofstream(folder_ / "A-0000000.txt") << "another folder's";
  offer = platform::FindLastRun(folder_.string());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("已被移动或替换"), std::string::npos) << offer.problem;
  EXPECT_TRUE(fs::exists(folder_ / "A-0000000.txt"));
}

TEST_F(Undo, CommandLineExitStatuses) {
  const std::string folder = "'" + folder_.string() + "'";
  AddFiles(3);
  CommandResult result = Kestrova("--undo " + folder);
  EXPECT_EQ(result.status, 2) << result.output;  // nothing to undo
  result = Kestrova("--undo '" + (folder_ / "gone").string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("gone” 不存在 (No such file or directory)\n"), std::string::npos)
      << result.output;

  RunOnFolder();
  std::ofstream(folder_ / "photo 0.txt") << "taken again";
  result = Kestrova("--undo " + folder);
  EXPECT_EQ(result.status, 1) << result.output;
  // Each line in Chinese with its English in brackets.
  EXPECT_NE(
      result.output.find("A-0000000.txt → photo 0.txt：目标文件已存在 (the new name is taken)\n"),
      std::string::npos)
      << result.output;
  EXPECT_NE(
      result.output.find(
          "已改回 2 个文件，1 个文件未能改回原名 (2 files renamed back, 1 file could not be)\n"),
      std::string::npos)
      << result.output;

  fs::remove(folder_ / "photo 0.txt");
  fs::rename(folder_ / "A-0000000.txt", folder_ / "photo 0.txt");
  RunOnFolder();
  // From the folder itself, with no FOLDER given.
  result = Kestrova("--undo", folder_.string());
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("已改回 3 个文件 (3 files renamed back)\n"), std::string::npos)
      << result.output;

  RunOnFolder();
  // Damaged inside its plan: told, and nothing done.
  std::string journal = JournalFiles().back();
  std::string bytes = Read(journal);
  const std::string intact = bytes;
  bytes[bytes.size() / 2] ^= 0x20;
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
  result = Kestrova("--undo " + folder);
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("无法使用"), std::string::npos) << result.output;

  // A plan that stops before its end was cut while it was written, before
  // any rename: it is named once and passed over, and the run before it (the
  // first run, which gave back two of its three files) is reached.
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << intact;
  const std::size_t end_and_finished = 17 + 18;  // the plan's end record, the finished mark
  fs::resize_file(journal, fs::file_size(journal) - end_and_finished);
  result = Kestrova("--undo " + folder);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("截断"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("已改回 3 个文件"), std::string::npos) << result.output;
}

// The program killed by SIGKILL at a random point of a run of 100,000 files
// (fewer where the volume has no room for them), then kestrova --undo: every
// name back, every content unchanged, nothing left. On the suite's
// temporary folder when TMPDIR names one (tests/platform/on-volume.sh points
// it at a disk image), else on /dev/shm; KESTROVA_KILL_SEED replays a point.
TEST_F(Undo, RunKilledMidwayIsUndoneByTheProgram) {
  if (std::getenv("TMPDIR") == nullptr && fs::exists("/dev/shm")) UseFoldersIn("/dev/shm");
  struct statvfs volume {};
  ASSERT_EQ(statvfs(folder_.c_str(), &volume), 0);
  const std::size_t files = std::min<std::size_t>(100000, volume.f_favail / 2);
  ASSERT_GE(files, 1000u) << "no room for the files";
  AddFiles(files);
  const Files before = Snapshot(folder_);
  const char* given = std::getenv("KESTROVA_KILL_SEED");
  const std::uint64_t seed =
      given != nullptr ? std::strtoull(given, nullptr, 10) : std::random_device{}();
  // Killed once this many renames are done, and the next under way.
  const std::size_t done = std::mt19937_64(seed)() % (files - files / 10) + 1;
  const std::string point = "KESTROVA_KILL_SEED=" + std::to_string(seed) + ": killed after " +
                            std::to_string(done) + " of " + std::to_string(files) + " renames";
  SCOPED_TRACE(point);
  std::cout << "  " << point << " in " << folder_.string() << "\n";

  const std::vector<std::string> names = Names();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Tells the parent once `done` renames are done, and goes on: the bar
    // moves once at the start, once a file before the renames, and once
    // before each rename.
    std::size_t steps = 0;
    engine::ProgressRule progress([&, fd = ready[1]](engine::ProgressRule::Change change) {
      if (change == engine::ProgressRule::Change::Step && ++steps == 1 + files + done + 1) {
        (void)!write(fd, "x", 1);
      }
    });
    const auto listed = platform::ListedFolder::Open(folder_.string());
    const auto renamer = platform::MakeNoReplaceRenamer(listed);
    const auto journal = platform::MakeRunJournal(listed);
    engine::RunRename(names, kRequest, progress, *renamer, journal.get());
    (void)!write(ready[1], "e", 1);
    _exit(0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // On a busy machine the kill may come after the run's end, or once its
  // last file is renamed (it may have marked itself finished).
  const bool ended = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!ended && fs::exists(folder_ / names.back())) {
    ASSERT_TRUE(WIFSIGNALED(status));
    const UndoOffer cut = platform::FindCutShortRun();
    ASSERT_EQ(cut.state, UndoOffer::State::Ready) << "the run was not cut short";
    EXPECT_FALSE(cut.run.finished);
    EXPECT_GE(cut.plan.renames_back, done);
    EXPECT_LT(cut.plan.renames_back, files);
  }

  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Snapshot(folder_) == before) << result.output;
}

}  // namespace
}  // namespace kestrova
