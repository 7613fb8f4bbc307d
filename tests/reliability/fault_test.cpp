// Things going wrong in the middle of a run: someone else removing, renaming
// or creating files, the folder vanishing, file systems without the
// no-replace flag or without hard links, names too long. Each failure must be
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

#include "../platform/temp_folder.h"
#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "folder_snapshot.h"
#include "platform/posix/renamer_seam.h"
#include "platform/renamer.h"

namespace kestrova::reliability {
namespace {

using engine::RenameError;
using engine::RunStatus;
using Listing = std::map<std::string, std::string>;

const std::vector<std::string> kSelected = {"a.txt", "b.txt", "c.txt"};

// Every case works on this folder; the run gives the three files A-000.txt,
// A-001.txt and A-002.txt, and b.txt is the one things happen to.
struct World {
  testing::TempFolder root;
  std::string work = root.AddFolder("work");
  std::string victim_old = work + "/b.txt";
  std::string victim_new = work + "/A-001.txt";

  World() {
    WriteFile(work + "/a.txt", "alpha");
    WriteFile(work + "/b.txt", "bravo");
    WriteFile(work + "/c.txt", "charlie");
  }
};

// ------------------------------------------------------------- the seam

// How the system calls misbehave. Plain function pointers cannot capture,
// so the seam reads this one object.
struct Tamper {
  enum class Call { None, Renameat2, Link, Unlink, Fstatat, Rename };
  Call at = Call::None;          // someone else acts just before this call...
  std::function<void()> action;  // ...for b.txt's rename, once
  int renameat2_error = 0;       // every renameat2 fails so, without trying
  int link_error = 0;            // every link fails so, without trying
  int victim_unlink_error = 0;   // removing b.txt's old name fails so
  std::vector<Call> calls;       // what the renamer asked for, in order
};
Tamper* tamper = nullptr;

bool IsVictim(const char* path, const World& world) {
  return path == world.victim_old || path == world.victim_new;
}
const World* world_of_tamper = nullptr;

void MaybeAct(Tamper::Call call, const char* path) {
  tamper->calls.push_back(call);
  if (tamper->at == call && tamper->action && IsVictim(path, *world_of_tamper)) {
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
int FakeLink(const char* oldpath, const char* newpath) {
  MaybeAct(Tamper::Call::Link, oldpath);
  if (tamper->link_error != 0) {
    errno = tamper->link_error;
    return -1;
  }
  return ::link(oldpath, newpath);
}
int FakeUnlink(const char* path) {
  MaybeAct(Tamper::Call::Unlink, path);
  if (tamper->victim_unlink_error != 0 && path == world_of_tamper->victim_old) {
    errno = tamper->victim_unlink_error;
    return -1;
  }
  return ::unlink(path);
}
int FakeFstatat(int dirfd, const char* path, struct stat* buf, int flags) {
  MaybeAct(Tamper::Call::Fstatat, path);
  return ::fstatat(dirfd, path, buf, flags);
}
int FakeRename(const char* oldpath, const char* newpath) {
  MaybeAct(Tamper::Call::Rename, oldpath);
  return ::rename(oldpath, newpath);
}

// ------------------------------------------------------------- the run

class Texts final : public engine::RunSettings {
 public:
  Texts(std::string folder, std::string identifier, std::string width)
      : folder_(std::move(folder)), identifier_(std::move(identifier)), width_(std::move(width)) {}
  std::string FolderText() override { return folder_; }
  std::string ExtensionText() override { return "txt"; }
  std::string IdentifierText() override { return identifier_; }
  bool InFront() override { return true; }
  std::string WidthText() override { return width_; }
  std::string StartText() override { return "0"; }

 private:
  std::string folder_, identifier_, width_;
};

// A bar that lets someone else act at one of its steps: step N + i + 1 comes
// just before the rename of file i, so the system itself meets the cause.
class Bar final : public engine::ProgressIndicator {
 public:
  void SetMaximum(std::int32_t maximum) override { rule.SetMaximum(maximum); }
  void SetStep(std::int32_t step) override { rule.SetStep(step); }
  void AdvanceBy(std::int32_t amount) override { rule.AdvanceBy(amount); }
  void StepIt() override {
    rule.StepIt();
    if (++steps == act_at_step && action) action();
  }
  engine::ProgressRule rule;
  int steps = 0;
  int act_at_step = 0;
  std::function<void()> action;
};

struct Failure {
  std::string old_name;
  RenameError error;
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

constexpr int kRenamePassStepOfB = 3 + 1 + 1;  // three check steps, then a.txt's

const Listing kAllRenamed = {
    {"A-000.txt", "file:alpha"}, {"A-001.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}};
const Listing kBKeptItsName = {
    {"A-000.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}};
const Listing kIntruderKept = {{"A-000.txt", "file:alpha"},
                               {"b.txt", "file:bravo"},
                               {"A-001.txt", "file:intruder"},
                               {"A-002.txt", "file:charlie"}};

const std::vector<FaultCase> kCases = {
    // Through the seam.
    {"SourceRenamedBySomeoneElse",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { MoveVictimAway(w); };
     },
     {{"b.txt", RenameError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"moved.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}}},
    {"TargetCreatedBySomeoneElse",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", RenameError::TargetExists}},
     kIntruderKept},
    {"FolderMovedAway",
     [](World& w, Tamper& t, Bar&) {
       t.at = Tamper::Call::Renameat2;
       t.action = [&w] { MoveFolderAway(w); };
     },
     {{"b.txt", RenameError::NotFound}, {"c.txt", RenameError::NotFound}},
     {},
     {{"A-000.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}},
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
       t.at = Tamper::Call::Link;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", RenameError::TargetExists}},
     kIntruderKept},
    {"NoReplaceFlagRefusedAndSourceGone",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.at = Tamper::Call::Link;
       t.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", RenameError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"OldNameCannotBeDropped",
     [](World&, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.victim_unlink_error = EACCES;
     },
     {{"b.txt", RenameError::PermissionDenied}},
     kBKeptItsName},
    {"NoHardLinks",
     [](World&, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.link_error = EPERM;
     },
     {},
     kAllRenamed},
    {"NoHardLinksAndTargetCreated",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.link_error = EPERM;
       t.at = Tamper::Call::Fstatat;
       t.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", RenameError::TargetExists}},
     kIntruderKept},
    {"NoHardLinksAndSourceGone",
     [](World& w, Tamper& t, Bar&) {
       t.renameat2_error = EINVAL;
       t.link_error = EPERM;
       t.at = Tamper::Call::Rename;
       t.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", RenameError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"PermissionDeniedIsFinal",
     [](World&, Tamper& t, Bar&) { t.renameat2_error = EACCES; },
     {{"a.txt", RenameError::PermissionDenied},
      {"b.txt", RenameError::PermissionDenied},
      {"c.txt", RenameError::PermissionDenied}},
     {{"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}},
    // Real causes, met by the system itself.
    {"ChosenFileRemovedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { RemoveVictim(w); };
     },
     {{"b.txt", RenameError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"A-002.txt", "file:charlie"}}},
    {"ChosenFileRenamedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { MoveVictimAway(w); };
     },
     {{"b.txt", RenameError::NotFound}},
     {{"A-000.txt", "file:alpha"}, {"moved.txt", "file:bravo"}, {"A-002.txt", "file:charlie"}}},
    {"TargetCreatedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { CreateTarget(w); };
     },
     {{"b.txt", RenameError::TargetExists}},
     kIntruderKept},
    {"TargetFolderCreatedBeforeItsTurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] {
         ASSERT_EQ(::mkdir(w.victim_new.c_str(), 0755), 0);
         WriteFile(w.victim_new + "/inside", "a folder");
       };
     },
     {{"b.txt", RenameError::TargetExists}},
     {{"A-000.txt", "file:alpha"},
      {"b.txt", "file:bravo"},
      {"A-001.txt", "folder:a folder"},
      {"A-002.txt", "file:charlie"}}},
    {"FolderMovedAwayBeforeATurn",
     [](World& w, Tamper&, Bar& bar) {
       bar.act_at_step = kRenamePassStepOfB;
       bar.action = [&w] { MoveFolderAway(w); };
     },
     {{"b.txt", RenameError::NotFound}, {"c.txt", RenameError::NotFound}},
     {},
     {{"A-000.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}}},
    {"NameTooLong",
     [](World&, Tamper&, Bar&) {},
     {{"a.txt", RenameError::NameTooLong},
      {"b.txt", RenameError::NameTooLong},
      {"c.txt", RenameError::NameTooLong}},
     {{"a.txt", "file:alpha"}, {"b.txt", "file:bravo"}, {"c.txt", "file:charlie"}},
     {},
     std::string(10, 'L'),
     "250"},
};

class FaultDuringRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultDuringRun, IsReportedAndReplacesNothing) {
  const FaultCase& c = GetParam();
  World world;
  Tamper tampering;
  tamper = &tampering;
  world_of_tamper = &world;
  Bar bar;
  c.arrange(world, tampering, bar);

  const platform::posix::RenameCalls calls{FakeRenameat2, FakeLink, FakeUnlink, FakeFstatat,
                                           FakeRename};
  const std::unique_ptr<engine::Renamer> renamer = platform::posix::MakeNoReplaceRenamer(calls);
  Texts texts(world.work, c.identifier, c.width);
  const engine::RunOutcome outcome = engine::RunRename(kSelected, texts, bar, *renamer);
  tamper = nullptr;

  EXPECT_EQ(outcome.status, RunStatus::Done);
  EXPECT_EQ(FailuresOf(outcome), c.failures);
  EXPECT_EQ(Snapshot(world.work), c.work_after);
  EXPECT_EQ(Snapshot(world.root / "work-gone"), c.moved_folder_after);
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

INSTANTIATE_TEST_SUITE_P(Faults, FaultDuringRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A refusal that is final must not fall through to a weaker way of renaming.
TEST(FaultDuringRunFallbacks, FinalErrorsTryNoOtherWay) {
  World world;
  Tamper tampering;
  tampering.renameat2_error = EACCES;
  tamper = &tampering;
  world_of_tamper = &world;
  const platform::posix::RenameCalls calls{FakeRenameat2, FakeLink, FakeUnlink, FakeFstatat,
                                           FakeRename};
  const std::unique_ptr<engine::Renamer> renamer = platform::posix::MakeNoReplaceRenamer(calls);
  const engine::RenameResult result = renamer->Rename(world.victim_old, world.victim_new);
  tamper = nullptr;
  EXPECT_EQ(result.error, RenameError::PermissionDenied);
  EXPECT_EQ(tampering.calls, std::vector<Tamper::Call>{Tamper::Call::Renameat2});
}

// An error without a reason of its own is reported in the system's words.
TEST(FaultDuringRunFallbacks, OtherErrorsCarryTheSystemsMessage) {
  World world;
  Tamper tampering;
  tampering.renameat2_error = EIO;
  tamper = &tampering;
  world_of_tamper = &world;
  const platform::posix::RenameCalls calls{FakeRenameat2, FakeLink, FakeUnlink, FakeFstatat,
                                           FakeRename};
  const std::unique_ptr<engine::Renamer> renamer = platform::posix::MakeNoReplaceRenamer(calls);
  const engine::RenameResult result = renamer->Rename(world.victim_old, world.victim_new);
  tamper = nullptr;
  EXPECT_EQ(result.error, RenameError::Other);
  EXPECT_FALSE(result.system_message.empty());
  EXPECT_EQ(engine::ReasonText(result), result.system_message);
  EXPECT_EQ(world.root.Content("work/b.txt"), "bravo");
}

}  // namespace
}  // namespace kestrova::reliability
