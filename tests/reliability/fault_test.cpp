// Things going wrong in the middle of a run: someone else removing, renaming
// or creating files, the folder moved or swapped for a link to another,
// file systems without the no-replace flag or without hard links, names too
// long. Each failure must be
// reported with its reason, the run must go on with the next file, and no
// file may be replaced or lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/posix/renamer_seam.h"
#include "platform/renamer.h"
#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::reliability {
namespace {

using kestrova::testing::RowName;

using engine::FileError;
using engine::RunStatus;
using kestrova::testing::Snapshot;
using kestrova::testing::WriteFile;
using Listing = std::map<std::string, std::string>;

const std::vector<std::string> kSelected = {"a.txt", "b.txt", "c.txt"};

// Every case works on this folder; the run gives the three files A-000.txt,
// A-001.txt and A-002.txt, and b.txt is the one things happen to.
// Beside it, "other" holds files of the same names, which no run may touch.
struct World {
  testing::TempFolder root;
  std::string work = root.AddFolder("work");
  std::string other = root.AddFolder("other");
  std::string victim_old = work + "/b.txt";
  std::string victim_new = work + "/A-001.txt";

  World() {
    WriteFile(work + "/a.txt", "alpha");
    WriteFile(work + "/b.txt", "bravo");
    WriteFile(work + "/c.txt", "charlie");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "A-001.txt"})
      WriteFile(other + "/" + name, std::string("other ") + name);
  }
};

// ------------------------------------------------------------- the seam

// How the system calls misbehave. Plain function pointers cannot capture,
// so the seam reads this one object.
struct Tamper {
  enum class Call { None, Renameat2, Linkat, Unlinkat, Fstatat, Openat, Renameat };
  Call at = Call::None;          // someone else acts just before this call...
  std::function<void()> action;  // ...for b.txt's rename, once
  int renameat2_error = 0;       // every renameat2 fails so, without trying
  int linkat_error = 0;          // every linkat fails so, without trying
  int victim_unlink_error = 0;   // removing b.txt's old name fails so
  std::vector<Call> calls;       // what the renamer asked for, in order
};
Tamper* tamper = nullptr;

// The renamer names files relative to the folder.
bool IsVictim(const char* name) {
  return std::string_view(name) == "b.txt" || std::string_view(name) == "A-001.txt";
}

void MaybeAct(Tamper::Call call, const char* name) {
  tamper->calls.push_back(call);
  if (tamper->at == call && tamper->action && IsVictim(name)) {
    auto action = std::move(tamper->action);
    tamper->action = nullptr;
    action();
  }
}

int FakeRenameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned int flags) {
  MaybeAct(Tamper::Call::Renameat2, oldpath);
  if (tamper->renameat2_error != 0) {
    errno = tamper->renameat2_error;
    return -1;
  }
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}
int FakeLinkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  MaybeAct(Tamper::Call::Linkat, oldpath);
  if (tamper->linkat_error != 0) {
    errno = tamper->linkat_error;
    return -1;
  }
  return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}
int FakeUnlinkat(int dirfd, const char* path, int flags) {
  MaybeAct(Tamper::Call::Unlinkat, path);
  if (tamper->victim_unlink_error != 0 && std::string_view(path) == "b.txt") {
    errno = tamper->victim_unlink_error;
    return -1;
  }
  return ::unlinkat(dirfd, path, flags);
}
int FakeFstatat(int dirfd, const char* path, struct stat* buf, int flags) {
  MaybeAct(Tamper::Call::Fstatat, path);
  return ::fstatat(dirfd, path, buf, flags);
}
int FakeOpenat(int dirfd, const char* path, int flags, mode_t mode) {
  MaybeAct(Tamper::Call::Openat, path);
  return ::openat(dirfd, path, flags, mode);
}
int FakeRenameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  MaybeAct(Tamper::Call::Renameat, oldpath);
  return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}
bool LinksProtected() {
  return true;
}

const platform::posix::RenameCalls kTamperedCalls{
    FakeRenameat2, FakeLinkat, FakeUnlinkat, FakeFstatat, FakeOpenat, FakeRenameat, LinksProtected};

std::unique_ptr<engine::FolderRenamer> TamperedRenamer(const std::string& folder) {
  return platform::posix::MakeNoReplaceRenamer(platform::ListedFolder::Open(folder),
                                               kTamperedCalls);
}

// ------------------------------------------------------------- the run

engine::RunRequest Request(std::string identifier, std::string width) {
  return {.extension = "txt",
          .identifier = std::move(identifier),
          .width = std::move(width),
          .start = "0"};
}

// A bar that lets someone else act at one of its steps: step N + i + 1 comes
// just before the rename of file i, so the system itself meets the cause.
struct Bar {
  Bar() = default;
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  int steps = 0;
  int act_at_step = 0;
  std::function<void()> action;
  engine::ProgressRule rule{[this](engine::ProgressRule::Change change) {
    if (change != engine::ProgressRule::Change::Step) return;
    if (++steps == act_at_step && action) action();
  }};
};

struct Failure {
  std::string old_name;
  FileError error;
  bool operator==(const Failure&) const = default;
};

std::vector<Failure> FailuresOf(const engine::RunOutcome& outcome) {
  std::vector<Failure> failures;
  for (const engine::FailedRename& f : outcome.failures) {
    failures.push_back({f.old_name, f.result.error});
  }
  return failures;
}

void PrintTo(const Failure& f, std::ostream* out) {
  *out << f.old_name << ":" << static_cast<int>(f.error);
}

// ------------------------------------------------------------- the cases

struct FaultCase {
  std::string name;
  // Sets the trap, through the seam or through the bar.
  std::function<void(World&, Tamper&, Bar&)> arrange;
  std::vector<Failure> failures;
  Listing work_after;               // the working folder afterwards
  Listing moved_folder_after = {};  // "work-gone" beside it, when the folder was moved
  std::string identifier = "A-";
  std::string width = "3";
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// Someone else at the moment of b.txt's rename, in each of the ways below.
void MoveVictimAway(const World& w) {
  ASSERT_EQ(::rename(w.victim_old.c_str(), (w.work + "/moved.txt").c_str()), 0);
}
void RemoveVictim(const World& w) {
  ASSERT_EQ(::unlink(w.victim_old.c_str()), 0);
}
void CreateTarget(const World& w) {
  WriteFile(w.victim_new, "intruder");
}
void MoveFolderAway(const World& w) {
  ASSERT_EQ(::rename(w.work.c_str(), (w.root / "work-gone").c_str()), 0);
}
// The folder moved away and a link to "other" put where it was.
void SwapFolderForALink(const World& w) {
  MoveFolderAway(w);
  ASSERT_EQ(::symlink("other", w.work.c_str()), 0);
}

constexpr int kRenamePassStepOfB = 3 + 1 + 1;  // three check steps, then a.txt's

const Listing kAllRenamed = {
    {"A-000.txt", "file:alpha"}, {"A-001.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}};
const Listing kBKeptItsName = {
    {"A-000.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}};
const Listing kIntruderKept = {{"A-000.txt", "file:alpha"},
                               {"b.txt", "file:bravo"},
                               {"A-001.txt", "file:intruder"},
                               {"A-002.txt", "file:charlie"}};
const Listing kOtherUntouched = {{"a.txt", "file:other a.txt"},
                                 {"b.txt", "file:other b.txt"},
                                 {"c.txt", "file:other c.txt"},
                                 {"A-001.txt", "file:other A-001.txt"}};

const std::vector<FaultCase> kCases = {
    // Through the seam.
    {"SourceRenamedBySomeoneElse",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { MoveVictimAway(w); };
     },
     {{"b.txt", FileError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"moved.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}}},
    {"TargetCreatedBySomeoneElse",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", FileError::TargetExists}},
     kIntruderKept},
    // The renames follow the folder that was listed, wherever it went.
    {"FolderMovedAway",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { MoveFolderAway(w); };
     },
     {},
     {},
     kAllRenamed},
    {"FolderSwappedForALink",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { SwapFolderForALink(w); };
     },
     {},
     kOtherUntouched,
     kAllRenamed},
    {"FolderSwappedForALinkOnTheLinkWay",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.at = Tamper::Call::Linkat;
       t.action = [&w] { SwapFolderForALink(w); };
     },
     {},
     kOtherUntouched,
     kAllRenamed},
    {"FolderSwappedForALinkWithoutHardLinks",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.linkat_error = ENOSYS;
       t.at = Tamper::Call::Openat;
       t.action = [&w] { SwapFolderForALink(w); };
     },
     {},
     kOtherUntouched,
     kAllRenamed},
    {"NoReplaceFlagRefused",
     [](World&, Tamper& t, Bar&) { t.renameat2_error = EINVAL; },
     {},
     kAllRenamed},
    {"NoRenameat2AtAll",
     [](World&, Tamper& t, Bar&) { t.renameat2_error = ENOSYS; },
     {},
     kAllRenamed},
    {"NoReplaceFlagRefusedAndTargetCreated",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.at = Tamper::Call::Linkat;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", FileError::TargetExists}},
     kIntruderKept},
    {"NoReplaceFlagRefusedAndSourceGone",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.at = Tamper::Call::Linkat;
       t.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", FileError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"OldNameCannotBeDropped",
     [](World&, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.victim_unlink_error = EACCES;
     },
     {{"b.txt", FileError::PermissionDenied}},
     kBKeptItsName},
    // EPERM for a file of our own: the file system has no links.
    {"NoHardLinks",
     [](World&, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.linkat_error = EPERM;
     },
     {},
     kAllRenamed},
    {"NoHardLinksAndTargetCreated",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.linkat_error = EPERM;
       t.at = Tamper::Call::Fstatat;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", FileError::TargetExists}},
     kIntruderKept},
    {"NoHardLinksAndTargetCreatedAtTheReservation",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.linkat_error = ENOSYS;
       t.at = Tamper::Call::Openat;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", FileError::TargetExists}},
     kIntruderKept},
    {"NoHardLinksAndSourceGone",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.linkat_error = ENOSYS;
       t.at = Tamper::Call::Renameat;
       t.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", FileError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"PermissionDeniedIsFinal",
     [](World&, Tamper& t, Bar&) { t.renameat2_error = EACCES; },
     {{"a.txt", FileError::PermissionDenied},
      {"b.txt", FileError::PermissionDenied},
      {"c.txt", FileError::PermissionDenied}},
     {{"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}},
    // Real causes, met by the system itself.
    {"ChosenFileRemovedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", FileError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"ChosenFileRenamedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { MoveVictimAway(w); };
     },
     {{"b.txt", FileError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"moved.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}}},
    {"TargetCreatedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", FileError::TargetExists}},
     kIntruderKept},
    {"TargetFolderCreatedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] {
         ASSERT_EQ(::mkdir(w.victim_new.c_str(), 0755), 0);
         WriteFile(w.victim_new + "/inside", "a folder");
       };
     },
     {{"b.txt", FileError::TargetExists}},
     {{"A-000.txt", "file:alpha"},
      {"b.txt", "file:bravo"},
      {"A-001.txt", "folder:a folder"},
      {"A-002.txt", "file:charlie"}}},
    {"FolderMovedAwayBeforeATurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { MoveFolderAway(w); };
     },
     {},
     {},
     kAllRenamed},
    {"FolderSwappedForALinkBeforeATurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { SwapFolderForALink(w); };
     },
     {},
     kOtherUntouched,
     kAllRenamed},
    // A file system whose names are shorter than the run checks for.
    {"NameTooLong",
     [](World&, Tamper& t, Bar&) { t.renameat2_error = ENAMETOOLONG; },
     {{"a.txt", FileError::NameTooLong},
      {"b.txt", FileError::NameTooLong},
      {"c.txt", FileError::NameTooLong}},
     {{"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}},
};

class FaultDuringRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultDuringRun, IsReportedAndReplacesNothing) {
  const FaultCase& c = GetParam();
  World world;
  Tamper tampering;
  tamper = &tampering;
  Bar bar;
  c.arrange(world, tampering, bar);

  // Opened as the file list opens it when it reads the folder.
  const std::unique_ptr<engine::FolderRenamer> renamer = TamperedRenamer(world.work);
  const engine::RunOutcome outcome =
      engine::RunRename(kSelected, Request(c.identifier, c.width), bar.rule, *renamer);
  tamper = nullptr;

  EXPECT_EQ(outcome.status, RunStatus::Done);
  EXPECT_EQ(FailuresOf(outcome), c.failures);
  EXPECT_EQ(Snapshot(world.work), c.work_after);
  EXPECT_EQ(Snapshot(world.root / "work-gone"), c.moved_folder_after);
  if (c.work_after != kOtherUntouched) {
    EXPECT_EQ(Snapshot(world.other), kOtherUntouched);
  }
  if (c.failures.empty()) {
    EXPECT_EQ(outcome.message, "");
  } else {
    EXPECT_EQ(
        outcome.message.rfind("有 " + std::to_string(c.failures.size()) + " 个文件未能更名 !", 0),
        0u)
        << outcome.message;
  }
  // The run went on to the last file whatever happened before it.
  EXPECT_EQ(bar.rule.position(), 2 * static_cast<int>(kSelected.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultDuringRun, ::testing::ValuesIn(kCases), RowName());

// Between the listing and the run the folder is moved away and a link to
// another folder put in its place: the run is refused and neither is touched.
TEST(FolderSwappedBeforeTheRun, IsRefusedAndRenamesNothing) {
  World world;
  Tamper tampering;
  tamper = &tampering;
  const std::unique_ptr<engine::FolderRenamer> renamer = TamperedRenamer(world.work);
  SwapFolderForALink(world);
  Bar bar;

  const engine::RunOutcome outcome =
      engine::RunRename(kSelected, Request("A-", "3"), bar.rule, *renamer);
  tamper = nullptr;

  EXPECT_EQ(outcome.status, RunStatus::FolderChanged);
  EXPECT_EQ(outcome.message, "文件夹已被移动或替换 ! 不能更名 ! 请刷新文件列表 ！");
  EXPECT_TRUE(tampering.calls.empty());
  EXPECT_EQ(Snapshot(world.other), kOtherUntouched);
  EXPECT_EQ(Snapshot(world.root / "work-gone"),
            (Listing{{"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}));
  EXPECT_EQ(bar.rule.position(), 6);
}

// A refusal that is final must not fall through to a weaker way of renaming.
TEST(FaultDuringRunFallbacks, FinalErrorsTryNoOtherWay) {
  World world;
  Tamper tampering;
  tampering.renameat2_error = EACCES;
  tamper = &tampering;
  const std::unique_ptr<engine::FolderRenamer> renamer = TamperedRenamer(world.work);
  const engine::FileResult result = renamer->Rename("b.txt", "A-001.txt");
  tamper = nullptr;
  EXPECT_EQ(result.error, FileError::PermissionDenied);
  EXPECT_EQ(tampering.calls, std::vector<Tamper::Call>{Tamper::Call::Renameat2});
}

// An error without a reason of its own is reported in the system's words.
TEST(FaultDuringRunFallbacks, OtherErrorsCarryTheSystemsMessage) {
  World world;
  Tamper tampering;
  tampering.renameat2_error = EIO;
  tamper = &tampering;
  const std::unique_ptr<engine::FolderRenamer> renamer = TamperedRenamer(world.work);
  const engine::FileResult result = renamer->Rename("b.txt", "A-001.txt");
  tamper = nullptr;
  EXPECT_EQ(result.error, FileError::Other);
  EXPECT_FALSE(result.system_message.empty());
  EXPECT_EQ(engine::ReasonText(result), result.system_message);
  EXPECT_EQ(world.root.Content("work/b.txt"), "bravo");
}

}  // namespace
}  // namespace kestrova::reliability
