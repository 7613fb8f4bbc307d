// The renamer's fallbacks, driven through its seam: the flag refused, no
// hard links, calls that fail, and another process acting between them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "renamer_fixture.h"
#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using ::testing::ElementsAre;
using testing::TempFolder;

nlink_t LinkCount(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_nlink;
}

// What the renamer asked of the system, by call and name, e.g. "openat b.txt".
// Each call can be made to fail with a chosen errno; otherwise it is the
// system's. Someone else can act just before any one of the calls.
struct Script {
  int renameat2_error = 0;
  int linkat_error = 0;
  std::map<std::string, int> unlinkat_errors;  // by name
  int renameat_error = 0;
  bool links_protected = true;
  bool old_file_of_another_user = false;  // as fstatat reports a.txt's owner
  std::size_t act_before = SIZE_MAX;      // the call number, from 0
  std::function<void()> action;
  std::vector<std::string> calls;
};
Script script;

int Fail(int error) {
  errno = error;
  return -1;
}

void Called(std::string what) {
  if (script.calls.size() == script.act_before && script.action) script.action();
  script.calls.push_back(std::move(what));
}

posix::RenameCalls ScriptedCalls() {
  return posix::RenameCalls{
      .renameat2 =
          [](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
             unsigned int flags) {
            Called("renameat2");
            if (flags != RENAME_NOREPLACE) ADD_FAILURE() << "renameat2 without RENAME_NOREPLACE";
            if (script.renameat2_error != 0) return Fail(script.renameat2_error);
            return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
          },
      .linkat =
          [](int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
            Called("linkat");
            if (flags != 0) ADD_FAILURE() << "linkat follows links";
            if (script.linkat_error != 0) return Fail(script.linkat_error);
            return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
          },
      .unlinkat =
          [](int dirfd, const char* path, int flags) {
            Called(std::string("unlinkat ") + path);
            if (auto it = script.unlinkat_errors.find(path); it != script.unlinkat_errors.end())
              return Fail(it->second);
            return ::unlinkat(dirfd, path, flags);
          },
      .fstatat =
          [](int dirfd, const char* path, struct stat* buf, int flags) {
            Called(std::string("fstatat ") + path);
            if (flags != AT_SYMLINK_NOFOLLOW) ADD_FAILURE() << "fstatat follows links";
            const int result = ::fstatat(dirfd, path, buf, flags);
            if (result == 0 && script.old_file_of_another_user && std::string(path) == "a.txt")
              buf->st_uid = geteuid() + 1;
            return result;
          },
      .openat =
          [](int dirfd, const char* path, int flags, mode_t mode) {
            Called(std::string("openat ") + path);
            if ((flags & (O_CREAT | O_EXCL | O_NOFOLLOW)) != (O_CREAT | O_EXCL | O_NOFOLLOW))
              ADD_FAILURE() << "the placeholder is not created exclusively";
            return ::openat(dirfd, path, flags, mode);
          },
      .renameat =
          [](int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
            Called(std::string("renameat ") + oldpath + " " + newpath);
            // The rename of the file fails; a name renamed onto itself is the system's.
            if (script.renameat_error != 0 && std::string(oldpath) != newpath)
              return Fail(script.renameat_error);
            return ::renameat(olddirfd, oldpath, newdirfd, newpath);
          },
      .hardlinks_protected = [] { return script.links_protected; },
  };
}

class FallbackTest : public RenamerOnAFolder {
 protected:
  FallbackTest() : RenamerOnAFolder(ScriptedCalls()) {}
  void SetUp() override {
    script = Script{};
    folder_.AddFile("a.txt", "first");
  }
  FileResult RenameAToB() { return renamer_->Rename("a.txt", "b.txt"); }
  // No empty placeholder is left behind, and a.txt's content has one name.
  void ExpectNothingLeftOver() {
    for (const auto& [name, content] : Snapshot()) EXPECT_NE(content, "") << name;
  }
  // Starts the next rename afresh, with a.txt alone, and has another process's
  // file appear as b.txt just before call `call` of the seam. `created` tells
  // afterwards whether it could be made (a name that exists stays as it is).
  void IntruderBeforeCall(std::size_t call, bool& created) {
    script.calls.clear();
    ::unlink((folder_ / "b.txt").c_str());
    ::unlink((folder_ / "a.txt").c_str());
    folder_.AddFile("a.txt", "first");
    created = false;
    script.act_before = call;
    script.action = [this, &created] {
      const int fd = ::open((folder_ / "b.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) return;
      created = ::write(fd, "intruder", 8) == 8;
      ::close(fd);
    };
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"a.txt", "b.txt"}) {
      if (auto content = folder_.Content(name)) files[name] = *content;
    }
    return files;
  }
};

class FlagRefusedTest : public FallbackTest, public ::testing::WithParamInterface<int> {};

TEST_P(FlagRefusedTest, LinksTheNewNameAndRemovesTheOld) {
  script.renameat2_error = GetParam();

  EXPECT_TRUE(RenameAToB().ok());

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat", "unlinkat a.txt"));
  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("b.txt"), "first");
  EXPECT_EQ(LinkCount(folder_ / "b.txt"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Renamer, FlagRefusedTest, ::testing::Values(EINVAL, ENOSYS),
                         [](const auto& row) {
                           return std::string(row.param == EINVAL ? "EINVAL" : "ENOSYS");
                         });

TEST_F(FallbackTest, LinkFindingTheTargetReportsItAndChangesNothing) {
  script.renameat2_error = EINVAL;
  folder_.AddFile("b.txt", "second");

  EXPECT_EQ(RenameAToB().error, FileError::TargetExists);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "second");
}

TEST_F(FallbackTest, OldNameThatCannotBeRemovedTakesTheNewNameBack) {
  script.renameat2_error = EINVAL;
  script.unlinkat_errors["a.txt"] = EACCES;

  EXPECT_EQ(RenameAToB().error, FileError::PermissionDenied);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat", "unlinkat a.txt", "fstatat a.txt",
                                        "fstatat b.txt", "unlinkat b.txt"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
  EXPECT_EQ(LinkCount(folder_ / "a.txt"), 1u);
}

// Had someone removed the old name meanwhile, removing the new one would lose the file.
TEST_F(FallbackTest, NewNameStaysWhenItIsTheFilesOnlyNameLeft) {
  script.renameat2_error = EINVAL;
  script.unlinkat_errors["a.txt"] = EBUSY;
  script.act_before = 3;  // after the failed removal of the old name
  script.action = [this] { ASSERT_EQ(::unlink((folder_ / "a.txt").c_str()), 0); };

  EXPECT_FALSE(RenameAToB().ok());

  EXPECT_EQ(folder_.Content("b.txt"), "first");
}

// Every way a file system can say it has no hard links, and the one way that
// only looks like it: fs.protected_hardlinks refusing a link to another user's file.
struct NoLinksRow {
  const char* name;
  int linkat_error;
  bool links_protected;
  bool other_users_file;
  bool last_resort;  // else the link's error is reported
};
void PrintTo(const NoLinksRow& row, std::ostream* out) {
  *out << row.name;
}

const std::vector<NoLinksRow> kNoLinks = {
    {"ENOSYS", ENOSYS, true, true, true},
    {"EOPNOTSUPP", EOPNOTSUPP, true, true, true},
    {"EPERM_OwnFile", EPERM, true, false, true},
    {"EPERM_LinksUnprotected", EPERM, false, true, true},
    {"EPERM_AnotherUsersFile", EPERM, true, true, false},
};

class NoLinksTest : public FallbackTest, public ::testing::WithParamInterface<NoLinksRow> {
 protected:
  void SetUp() override {
    FallbackTest::SetUp();
    const NoLinksRow& row = GetParam();
    script.renameat2_error = EINVAL;
    script.linkat_error = row.linkat_error;
    script.links_protected = row.links_protected;
    script.old_file_of_another_user = row.other_users_file;
  }
};

TEST_P(NoLinksTest, ReservesTheNewNameThenRenamesOverIt) {
  const FileResult result = RenameAToB();

  if (GetParam().last_resort) {
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(folder_.Has("a.txt"));
    EXPECT_EQ(folder_.Content("b.txt"), "first");
    // The rename follows the check at once, and the check a wait for any
    // rename onto the name under way (the name renamed onto itself).
    const std::vector<std::string> tail = {"openat b.txt", "renameat b.txt b.txt", "fstatat b.txt",
                                           "renameat a.txt b.txt"};
    ASSERT_GE(script.calls.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), script.calls.rbegin()))
        << ::testing::PrintToString(script.calls);
  } else {
    EXPECT_EQ(result.error, FileError::PermissionDenied);
    EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat", "fstatat a.txt"));
    EXPECT_EQ(folder_.Content("a.txt"), "first");
    EXPECT_FALSE(folder_.Has("b.txt"));
  }
}

// Someone else creates the new name just before each call of the way taken
// (and after the last): the name is never renamed over, and nothing is lost
// or left behind.
TEST_P(NoLinksTest, TargetAppearingBeforeAnyCallIsNeverReplaced) {
  RenameAToB();
  const std::size_t call_count = script.calls.size();
  ASSERT_GE(call_count, 3u);

  for (std::size_t before = 0; before <= call_count; ++before) {
    SCOPED_TRACE("target created before call " + std::to_string(before));
    bool created = false;
    IntruderBeforeCall(before, created);

    const FileResult result = RenameAToB();

    if (created) {
      EXPECT_EQ(folder_.Content("b.txt"), "intruder");
      EXPECT_EQ(folder_.Content("a.txt"), "first");
      EXPECT_FALSE(result.ok());
    } else {
      EXPECT_EQ(Snapshot().size(), 1u) << "a.txt's content under one name";
      EXPECT_EQ(result.ok(), GetParam().last_resort);
    }
    if (result.ok()) {
      EXPECT_EQ(folder_.Content("b.txt"), "first");
    }
    ExpectNothingLeftOver();
  }
}

INSTANTIATE_TEST_SUITE_P(Renamer, NoLinksTest, ::testing::ValuesIn(kNoLinks), RowName());

// The same for the link way, where the file system refuses only the flag.
TEST_F(FallbackTest, LinkWayTargetAppearingBeforeAnyCallIsNeverReplaced) {
  script.renameat2_error = EINVAL;
  for (std::size_t before = 0; before <= 3; ++before) {
    SCOPED_TRACE("target created before call " + std::to_string(before));
    bool created = false;
    IntruderBeforeCall(before, created);

    const FileResult result = RenameAToB();

    EXPECT_EQ(result.ok(), !created);
    EXPECT_EQ(folder_.Content("b.txt"), created ? "intruder" : "first");
    EXPECT_EQ(folder_.Content("a.txt"),
              created ? std::optional<std::string>("first") : std::nullopt);
  }
}

// The ways that end in a failure and undo what they did: the link way whose
// old name cannot be removed, and the last resort whose rename fails. The new
// name appears just before each call; whatever it holds stays, a.txt keeps
// its name, and nothing of the attempt is left behind.
struct FailingWayRow {
  const char* name;
  int linkat_error;
  const char* failing_unlink;
  int renameat_error;
};
void PrintTo(const FailingWayRow& row, std::ostream* out) {
  *out << row.name;
}

class FailingWayTest : public FallbackTest, public ::testing::WithParamInterface<FailingWayRow> {};

TEST_P(FailingWayTest, TargetAppearingBeforeAnyCallStaysAsItWas) {
  const FailingWayRow& row = GetParam();
  script.renameat2_error = EINVAL;
  script.linkat_error = row.linkat_error;
  if (row.failing_unlink != nullptr) script.unlinkat_errors[row.failing_unlink] = EACCES;
  script.renameat_error = row.renameat_error;
  EXPECT_FALSE(RenameAToB().ok());
  const std::size_t call_count = script.calls.size();

  for (std::size_t before = 0; before <= call_count; ++before) {
    SCOPED_TRACE("target created before call " + std::to_string(before));
    bool created = false;
    IntruderBeforeCall(before, created);

    EXPECT_FALSE(RenameAToB().ok());

    EXPECT_EQ(folder_.Content("a.txt"), "first");
    EXPECT_EQ(folder_.Content("b.txt"),
              created ? std::optional<std::string>("intruder") : std::nullopt);
    EXPECT_EQ(LinkCount(folder_ / "a.txt"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Renamer, FailingWayTest,
                         ::testing::ValuesIn(std::vector<FailingWayRow>{
                             {"OldNameStays", 0, "a.txt", 0},
                             {"RenameOverThePlaceholderFails", ENOSYS, nullptr, EXDEV},
                         }),
                         RowName());

// A dangling link is a name taken: following it would create its target instead.
TEST_F(FallbackTest, WithoutHardLinksADanglingLinkCountsAsATarget) {
  script.renameat2_error = EINVAL;
  script.linkat_error = ENOSYS;
  ASSERT_EQ(symlink("nowhere", (folder_ / "b.txt").c_str()), 0);

  EXPECT_EQ(RenameAToB().error, FileError::TargetExists);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat", "openat b.txt"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("nowhere"));
  char target[16] = {};
  EXPECT_EQ(readlink((folder_ / "b.txt").c_str(), target, sizeof target - 1), 7);
}

TEST_F(FallbackTest, WithoutHardLinksAFailedRenameRemovesThePlaceholder) {
  script.renameat2_error = EINVAL;
  script.linkat_error = ENOSYS;
  script.renameat_error = EXDEV;

  const FileResult result = RenameAToB();

  EXPECT_EQ(result.error, FileError::Other);
  EXPECT_EQ(result.system_message, std::strerror(EXDEV));
  EXPECT_THAT(script.calls, ElementsAre("renameat2", "linkat", "openat b.txt",
                                        "renameat b.txt b.txt", "fstatat b.txt",
                                        "renameat a.txt b.txt", "fstatat b.txt", "unlinkat b.txt"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
}

// A file put in the placeholder's place, or data written into it, is someone
// else's: it is neither renamed over nor removed.
struct PlaceholderTakenRow {
  const char* name;
  std::size_t before;  // the call before which someone acts
  bool rename_fails;
  std::function<void(const TempFolder&)> action;
};
void PrintTo(const PlaceholderTakenRow& row, std::ostream* out) {
  *out << row.name;
}

void ReplaceB(const TempFolder& folder) {
  folder.AddFile("other", "intruder");
  ASSERT_EQ(::rename((folder / "other").c_str(), (folder / "b.txt").c_str()), 0);
}
void WriteIntoB(const TempFolder& folder) {
  std::ofstream(folder / "b.txt", std::ios::binary | std::ios::app) << "intruder";
}

class PlaceholderTakenTest : public FallbackTest,
                             public ::testing::WithParamInterface<PlaceholderTakenRow> {};

TEST_P(PlaceholderTakenTest, StaysAsTheOtherLeftIt) {
  const PlaceholderTakenRow& row = GetParam();
  script.renameat2_error = EINVAL;
  script.linkat_error = ENOSYS;
  if (row.rename_fails) script.renameat_error = EIO;
  script.act_before = row.before;
  script.action = [&] { row.action(folder_); };

  EXPECT_FALSE(RenameAToB().ok());

  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "intruder");
}

// Calls: 0 renameat2, 1 linkat, 2 openat, 3 renameat (onto itself), 4 fstatat,
// 5 renameat, 6 fstatat, 7 unlinkat.
INSTANTIATE_TEST_SUITE_P(Renamer, PlaceholderTakenTest,
                         ::testing::ValuesIn(std::vector<PlaceholderTakenRow>{
                             {"ReplacedBeforeTheWait", 3, false, ReplaceB},
                             {"ReplacedBeforeTheCheck", 4, false, ReplaceB},
                             {"WrittenBeforeTheCheck", 4, false, WriteIntoB},
                             {"ReplacedAfterAFailedRename", 6, true, ReplaceB},
                             {"WrittenAfterAFailedRename", 6, true, WriteIntoB},
                         }),
                         RowName());

// A placeholder given a second name before the check is no longer the empty
// file of this rename alone: it is left as it is, under both names.
TEST_F(FallbackTest, APlaceholderGivenASecondNameIsLeftAlone) {
  script.renameat2_error = EINVAL;
  script.linkat_error = ENOSYS;
  script.act_before = 4;  // the check
  script.action = [&] {
    ASSERT_EQ(::link((folder_ / "b.txt").c_str(), (folder_ / "c.txt").c_str()), 0);
  };

  EXPECT_EQ(RenameAToB().error, FileError::TargetExists);

  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(LinkCount(folder_ / "b.txt"), 2u);
  EXPECT_EQ(folder_.Content("c.txt"), "");
}

struct StopRow {
  const char* name;
  int renameat2_error;
  int linkat_error;
  std::vector<std::string> calls;
};
void PrintTo(const StopRow& row, std::ostream* out) {
  *out << row.name;
}

class StopTest : public FallbackTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StopTest, OtherErrorsEndTheChainAndAreReported) {
  const StopRow& row = GetParam();
  script.renameat2_error = row.renameat2_error;
  script.linkat_error = row.linkat_error;
  const int reported = row.linkat_error != 0 ? row.linkat_error : row.renameat2_error;

  const FileResult result = RenameAToB();

  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, ResultFromErrno(reported).error);
  EXPECT_EQ(script.calls, row.calls);
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
}

const std::vector<std::string> kRenameat2Only = {"renameat2"};
const std::vector<std::string> kUpToLink = {"renameat2", "linkat"};

INSTANTIATE_TEST_SUITE_P(Renamer, StopTest,
                         ::testing::ValuesIn(std::vector<StopRow>{
                             {"Renameat2_EEXIST", EEXIST, 0, kRenameat2Only},
                             {"Renameat2_EACCES", EACCES, 0, kRenameat2Only},
                             {"Renameat2_EPERM", EPERM, 0, kRenameat2Only},
                             {"Renameat2_ENOENT", ENOENT, 0, kRenameat2Only},
                             {"Renameat2_ENOTDIR", ENOTDIR, 0, kRenameat2Only},
                             {"Renameat2_EROFS", EROFS, 0, kRenameat2Only},
                             {"Renameat2_EXDEV", EXDEV, 0, kRenameat2Only},
                             {"Renameat2_ENAMETOOLONG", ENAMETOOLONG, 0, kRenameat2Only},
                             {"Renameat2_EBUSY", EBUSY, 0, kRenameat2Only},
                             {"Link_EACCES", EINVAL, EACCES, kUpToLink},
                             {"Link_EXDEV", EINVAL, EXDEV, kUpToLink},
                             {"Link_EROFS", EINVAL, EROFS, kUpToLink},
                             {"Link_EMLINK", EINVAL, EMLINK, kUpToLink},
                             {"Link_EINVAL", EINVAL, EINVAL, kUpToLink},
                         }),
                         RowName());

// FAT's FUSE drivers refuse a name's characters with EPERM (fusefat) or
// ENOENT (exfat-fuse); with the file still there and the folder ours to
// write, the name is what was refused.
struct RefusedNameRow {
  const char* name;
  int error;
  std::string new_name;
  bool remove_source;
  FileError expected;
};
void PrintTo(const RefusedNameRow& row, std::ostream* out) {
  *out << row.name;
}

class RefusedNameTest : public FallbackTest,
                        public ::testing::WithParamInterface<RefusedNameRow> {};

TEST_P(RefusedNameTest, IsToldAsAnInvalidNameOnlyWhenNothingElseExplainsIt) {
  const RefusedNameRow& row = GetParam();
  script.renameat2_error = row.error;
  if (row.remove_source) {
    ASSERT_EQ(::unlink((folder_ / "a.txt").c_str()), 0);
  }

  EXPECT_EQ(renamer_->Rename("a.txt", row.new_name).error, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Renamer, RefusedNameTest,
    ::testing::ValuesIn(std::vector<RefusedNameRow>{
        {"QuestionMarkWithEPERM", EPERM, "a?b.txt", false, FileError::InvalidName},
        {"StarWithENOENT", ENOENT, "a*b.txt", false, FileError::InvalidName},
        {"ColonWithEACCES", EACCES, "a:b.txt", false, FileError::InvalidName},
        {"ControlCharacterWithEPERM", EPERM, "a\x01b.txt", false, FileError::InvalidName},
        {"ChineseNameWithEPERM", EPERM, "照片-0.txt", false, FileError::InvalidName},
        {"ChineseNameWithENOENT", ENOENT, "照片-0.txt", false, FileError::NotFound},
        {"PlainNameWithEPERM", EPERM, "b.txt", false, FileError::PermissionDenied},
        {"PlainNameWithENOENT", ENOENT, "b.txt", false, FileError::NotFound},
        {"SourceGoneWithENOENT", ENOENT, "a?b.txt", true, FileError::NotFound},
        {"TakenNameWithEEXIST", EEXIST, "a?b.txt", false, FileError::TargetExists},
    }),
    RowName());

}  // namespace
}  // namespace kestrova::platform
