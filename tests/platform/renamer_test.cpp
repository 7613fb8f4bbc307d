/*
 * Exercises the rename that refuses to replace an existing target, first through the real system
 * calls and then through scripted ones. The scripted part drives a chain: renameat2 with
 * RENAME_NOREPLACE, then link and unlink, then an existence test followed by a plain rename. Each
 * fallback is reached only through particular errors, and other errors end the chain and are
 * reported. The scripted calls share one global script, which the fixture resets before each test
 * and in which a test sets its errors before renaming. The last table checks how errno values
 * become reasons.
 */
#include "platform/renamer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/renamer_seam.h"
#include "temp_folder.h"

namespace kestrova::platform {
namespace {

using engine::RenameError;
using engine::RenameResult;
using ::testing::ElementsAre;
using testing::TempFolder;

// Tells whether a fallback left a second name behind: a file with both names counts 2, with one
// name 1. A path that cannot be examined gives 0. lstat keeps a link from being counted as its
// target.
nlink_t LinkCount(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_nlink;
}

// The system's renamer on a real folder.
class SystemRenamerTest : public ::testing::Test {
 protected:
  // Must outlive renamed paths' use in the test body, so it belongs to the fixture and each test
  // gets its own folder.
  TempFolder folder_;
  std::unique_ptr<engine::Renamer> renamer_ = MakeNoReplaceRenamer();
};

TEST_F(SystemRenamerTest, GivesTheFileItsNewName) {
  folder_.AddFile("a.txt", "first");

  EXPECT_TRUE(renamer_->Rename(folder_ / "a.txt", folder_ / "A-000.txt").ok());

  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("A-000.txt"), "first");
}

TEST_F(SystemRenamerTest, NeverReplacesAnExistingFile) {
  folder_.AddFile("a.txt", "first");
  folder_.AddFile("b.txt", "second");

  const RenameResult result = renamer_->Rename(folder_ / "a.txt", folder_ / "b.txt");

  EXPECT_EQ(result.error, RenameError::TargetExists);
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "second");
}

TEST_F(SystemRenamerTest, RenamesALinkItselfAndLeavesItsTarget) {
  folder_.AddFile("target.txt", "kept");
  // The link text is resolved from the link's own folder, so the new name beside it still leads to
  // target.txt.
  ASSERT_EQ(symlink("target.txt", (folder_ / "link.txt").c_str()), 0);

  EXPECT_TRUE(renamer_->Rename(folder_ / "link.txt", folder_ / "A-000.txt").ok());

  EXPECT_EQ(folder_.Content("target.txt"), "kept");
  // Examined with lstat, since following the link would show a regular file and hide whether the
  // link itself was moved.
  struct stat st {};
  ASSERT_EQ(lstat((folder_ / "A-000.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(SystemRenamerTest, KeepsNamesThatAreNotUtf8Intact) {
  // ff and fe cannot appear in UTF-8. The name goes there and back below, so a byte changed in
  // either direction leaves the last check without its file.
  const std::string odd = "\xff\xfe\x81\x41.txt";
  folder_.AddFile(odd, "raw");

  ASSERT_TRUE(renamer_->Rename(folder_ / odd, folder_ / "A-000.txt").ok());
  ASSERT_TRUE(renamer_->Rename(folder_ / "A-000.txt", folder_ / odd).ok());

  EXPECT_EQ(folder_.Content(odd), "raw");
}

// A NUL would otherwise end the path early and rename the file to "b.txt".
TEST_F(SystemRenamerTest, RefusesAPathHoldingANul) {
  folder_.AddFile("a.txt", "first");

  // The explicit length 8 keeps the NUL and the ".x" after it. Built from the bare literal, the
  // string would be an ordinary "b.txt" and the rename would rightly succeed.
  const RenameResult result =
      renamer_->Rename(folder_ / "a.txt", folder_ / std::string("b.txt\0.x", 8));

  EXPECT_FALSE(result.ok());
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
}

struct RealCause {
  const char* name;
  std::string new_name;  // relative to the folder
  bool source_exists;
  RenameError expected;
};
void PrintTo(const RealCause& row, std::ostream* out) {
  *out << row.name;
}

// Adds only the parameter interface, as the fixture already brings the Test base.
class RealCauseTest : public SystemRenamerTest, public ::testing::WithParamInterface<RealCause> {};

TEST_P(RealCauseTest, IsReportedAndLeavesTheFolderAsItWas) {
  const RealCause& row = GetParam();
  if (row.source_exists) folder_.AddFile("a.txt", "first");
  // Serves as the would-be parent folder in TargetUnderAFile, and as a bystander that must stay
  // unchanged in the other rows.
  folder_.AddFile("plain", "not a folder");

  const RenameResult result = renamer_->Rename(folder_ / "a.txt", folder_ / row.new_name);

  EXPECT_EQ(result.error, row.expected);
  EXPECT_EQ(folder_.Content("a.txt").has_value(), row.source_exists);
  EXPECT_EQ(folder_.Content("plain"), "not a folder");
}

// The long name is 252 + 4 = 256 bytes, one above the usual Linux limit of 255. NotFound covers a
// missing source and a missing target folder alike, as the system gives ENOENT for both. A file
// used as a folder gives ENOTDIR, which has no reason of its own and becomes Other.
INSTANTIATE_TEST_SUITE_P(Renamer, RealCauseTest,
                         ::testing::ValuesIn(std::vector<RealCause>{
                             {"MissingSource", "b.txt", false, RenameError::NotFound},
                             {"NameTooLong", std::string(252, 'n') + ".txt", true,
                              RenameError::NameTooLong},
                             {"TargetFolderMissing", "gone/b.txt", true, RenameError::NotFound},
                             {"TargetUnderAFile", "plain/b.txt", true, RenameError::Other},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// The seam: each call can be made to fail with a chosen errno; otherwise it is the system's.
struct Script {
  // Zero in an error field lets the call through to the system, so a default Script changes
  // nothing and only records.
  int renameat2_error = 0;
  int link_error = 0;
  int unlink_error = 0;  // only for the path in unlink_failing
  // Compared with the whole path, so it must be written as the renamer passes it, folder included.
  std::string unlink_failing;
  int fstatat_error = 0;
  int rename_error = 0;
  // Filled before a call is made to fail, so failed calls appear too, in the order they were
  // tried.
  std::vector<std::string> calls;
};
// Global because the lambdas in ScriptedCalls capture nothing and have no other way to reach it.
// It outlives each test, hence the reset in SetUp.
Script script;

// Fails the way a system call does, with errno set and -1 returned, so the renamer cannot tell it
// from a real failure.
int Fail(int error) {
  errno = error;
  return -1;
}

// Each lambda records its call, then either fails as scripted or hands the same arguments to the
// real function. Files on disk therefore really change, and tests can check both the calls and
// their effect. The script is read at call time, so errors set after the renamer was built still
// count.
posix::RenameCalls ScriptedCalls() {
  return posix::RenameCalls{
      .renameat2 =
          [](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
             unsigned int flags) {
            script.calls.push_back("renameat2");
            // Without the flag the call would silently replace a target. ADD_FAILURE marks the
            // test as failed but lets it run on.
            if (flags != RENAME_NOREPLACE) ADD_FAILURE() << "renameat2 without RENAME_NOREPLACE";
            if (script.renameat2_error != 0) return Fail(script.renameat2_error);
            return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
          },
      .link =
          [](const char* oldpath, const char* newpath) {
            script.calls.push_back("link");
            if (script.link_error != 0) return Fail(script.link_error);
            return ::link(oldpath, newpath);
          },
      .unlink =
          [](const char* path) {
            // Records only the part from the last slash, so ".../a.txt" becomes "unlink /a.txt"
            // and expectations do not depend on the temporary folder's name. strrchr gives null
            // for a path without a slash, so paths here must hold one.
            script.calls.push_back(std::string("unlink ") + std::strrchr(path, '/'));
            // Fails for the one chosen path only. Taking back the new name is also an unlink, and
            // it has to work while removing the old name fails.
            if (script.unlink_error != 0 && path == script.unlink_failing) {
              return Fail(script.unlink_error);
            }
            return ::unlink(path);
          },
      .fstatat =
          [](int dirfd, const char* path, struct stat* buf, int flags) {
            script.calls.push_back("fstatat");
            // AT_SYMLINK_NOFOLLOW makes a link count as an existing entry whether or not its
            // target exists.
            if (flags != AT_SYMLINK_NOFOLLOW) ADD_FAILURE() << "existence test follows links";
            if (script.fstatat_error != 0) return Fail(script.fstatat_error);
            return ::fstatat(dirfd, path, buf, flags);
          },
      .rename =
          [](const char* oldpath, const char* newpath) {
            script.calls.push_back("rename");
            if (script.rename_error != 0) return Fail(script.rename_error);
            return ::rename(oldpath, newpath);
          },
  };
}

// Starts each test with a.txt present and b.txt free. Tests that need the target taken add it
// themselves.
class FallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears errors and recorded calls left by the test before. Without it, call lists would grow
    // from test to test.
    script = Script{};
    folder_.AddFile("a.txt", "first");
  }
  RenameResult RenameAToB() { return renamer_->Rename(folder_ / "a.txt", folder_ / "b.txt"); }

  TempFolder folder_;
  std::unique_ptr<engine::Renamer> renamer_ = posix::MakeNoReplaceRenamer(ScriptedCalls());
};

class FlagRefusedTest : public FallbackTest, public ::testing::WithParamInterface<int> {};

// The new name is linked before the old one is removed, so the file has a name at every moment.
// The reverse order could lose it if link failed.
TEST_P(FlagRefusedTest, LinksTheNewNameAndRemovesTheOld) {
  script.renameat2_error = GetParam();

  EXPECT_TRUE(RenameAToB().ok());

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "unlink /a.txt"));
  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("b.txt"), "first");
  // A count of 2 would mean the file still has another name somewhere.
  EXPECT_EQ(LinkCount(folder_ / "b.txt"), 1u);
}

// EINVAL is what a file system without support for the flag gives, ENOSYS a kernel without the
// call. Both mean the request was not understood, not that the rename was refused, so trying
// another way is right.
INSTANTIATE_TEST_SUITE_P(Renamer, FlagRefusedTest, ::testing::Values(EINVAL, ENOSYS),
                         [](const auto& info) {
                           return std::string(info.param == EINVAL ? "EINVAL" : "ENOSYS");
                         });

// link itself refuses an existing name with EEXIST, so no separate test is needed on this route.
// No unlink may follow: it would remove a file that was never given its new name.
TEST_F(FallbackTest, LinkFindingTheTargetReportsItAndChangesNothing) {
  script.renameat2_error = EINVAL;
  folder_.AddFile("b.txt", "second");

  EXPECT_EQ(RenameAToB().error, RenameError::TargetExists);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "second");
}

// After link the file has two names. Removing a.txt fails with EACCES, so b.txt is unlinked and
// the count returns from 2 to 1. The error reported is that of the failed removal, although the
// unlink after it succeeds.
TEST_F(FallbackTest, OldNameThatCannotBeRemovedTakesTheNewNameBack) {
  script.renameat2_error = EINVAL;
  script.unlink_error = EACCES;
  script.unlink_failing = folder_ / "a.txt";

  EXPECT_EQ(RenameAToB().error, RenameError::PermissionDenied);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "unlink /a.txt", "unlink /b.txt"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
  EXPECT_EQ(LinkCount(folder_ / "a.txt"), 1u);
}

// EPERM from link is how Linux reports a file system without hard links. The real fstatat then
// finds no b.txt, which frees the way for the plain rename.
TEST_F(FallbackTest, WithoutHardLinksTestsForTheTargetThenRenames) {
  script.renameat2_error = EINVAL;
  script.link_error = EPERM;

  EXPECT_TRUE(RenameAToB().ok());

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "fstatat", "rename"));
  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("b.txt"), "first");
}

// Plain rename replaces its target without asking, so it must not be called once fstatat has found
// an entry. The call list ending at fstatat proves that.
TEST_F(FallbackTest, WithoutHardLinksAnExistingTargetIsNeverRenamedOver) {
  script.renameat2_error = EINVAL;
  script.link_error = EPERM;
  folder_.AddFile("b.txt", "second");

  EXPECT_EQ(RenameAToB().error, RenameError::TargetExists);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "fstatat"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "second");
}

// A test that followed links would take a dangling one for a free name and replace it.
TEST_F(FallbackTest, WithoutHardLinksADanglingLinkCountsAsATarget) {
  script.renameat2_error = EINVAL;
  script.link_error = EPERM;
  ASSERT_EQ(symlink("nowhere", (folder_ / "b.txt").c_str()), 0);

  EXPECT_EQ(RenameAToB().error, RenameError::TargetExists);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "fstatat"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  char target[16] = {};
  // readlink returns the number of bytes in the link text, and "nowhere" has 7. The link is thus
  // still there and was not replaced by the file.
  EXPECT_EQ(readlink((folder_ / "b.txt").c_str(), target, sizeof target - 1), 7);
}

TEST_F(FallbackTest, WithoutHardLinksAFailedExistenceTestStopsTheRename) {
  script.renameat2_error = EINVAL;
  script.link_error = EPERM;
  script.fstatat_error = EACCES;

  EXPECT_EQ(RenameAToB().error, RenameError::PermissionDenied);

  EXPECT_THAT(script.calls, ElementsAre("renameat2", "link", "fstatat"));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
}

TEST_F(FallbackTest, WithoutHardLinksAFailedRenameIsReported) {
  script.renameat2_error = EINVAL;
  script.link_error = EPERM;
  // The last step has no fallback behind it, so its error goes straight to the caller. EXDEV has
  // no reason of its own and arrives as Other with the system's text.
  script.rename_error = EXDEV;

  const RenameResult result = RenameAToB();

  EXPECT_EQ(result.error, RenameError::Other);
  EXPECT_EQ(result.system_message, std::strerror(EXDEV));
  EXPECT_EQ(folder_.Content("a.txt"), "first");
}

struct StopRow {
  const char* name;
  int renameat2_error;
  int link_error;
  // The exact calls expected, so a row fails if the chain runs on or if it ends too early.
  std::vector<std::string> calls;
};
void PrintTo(const StopRow& row, std::ostream* out) {
  *out << row.name;
}

class StopTest : public FallbackTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StopTest, OtherErrorsEndTheChainAndAreReported) {
  const StopRow& row = GetParam();
  script.renameat2_error = row.renameat2_error;
  script.link_error = row.link_error;
  // The error of the last call tried is the one reported. For Link_EACCES that is EACCES and not
  // the EINVAL that led to link; with link_error 0 the chain ended at renameat2.
  const int reported = row.link_error != 0 ? row.link_error : row.renameat2_error;

  const RenameResult result = RenameAToB();

  EXPECT_FALSE(result.ok());
  // Compared through the mapping function, so this test fixes which errno is reported, and
  // ErrnoMappingTest fixes what it means.
  EXPECT_EQ(result.error, posix::ResultFromErrno(reported).error);
  EXPECT_EQ(script.calls, row.calls);
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_FALSE(folder_.Has("b.txt"));
}

const std::vector<std::string> kRenameat2Only = {"renameat2"};
const std::vector<std::string> kUpToLink = {"renameat2", "link"};

// The same errno can mean different things at different steps. EPERM from renameat2 ends the
// chain, while from link it leads to the existence test, so link has no EPERM row here. EINVAL
// from renameat2 leads on to link, but from link it is final.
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
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrnoRow {
  const char* name;
  int error;
  RenameError expected;
};
void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << row.name;
}

class ErrnoMappingTest : public ::testing::TestWithParam<ErrnoRow> {};

// Calls the mapping directly, without files or a script, so values that are hard to provoke, such
// as EIO, can be checked too.
TEST_P(ErrnoMappingTest, GivesTheReason) {
  const ErrnoRow& row = GetParam();

  const RenameResult result = posix::ResultFromErrno(row.error);

  EXPECT_EQ(result.error, row.expected);
  // Only the catch-all carries the system's words, and always carries them.
  EXPECT_EQ(result.system_message,
            row.expected == RenameError::Other ? std::strerror(row.error) : "");
}

// Several errno values share a reason: EACCES, EPERM and EROFS all become PermissionDenied.
// ENOTEMPTY stands beside EEXIST because a rename can report a non-empty target folder with
// either.
INSTANTIATE_TEST_SUITE_P(Renamer, ErrnoMappingTest,
                         ::testing::ValuesIn(std::vector<ErrnoRow>{
                             {"EEXIST", EEXIST, RenameError::TargetExists},
                             {"ENOTEMPTY", ENOTEMPTY, RenameError::TargetExists},
                             {"ENOENT", ENOENT, RenameError::NotFound},
                             {"EACCES", EACCES, RenameError::PermissionDenied},
                             {"EPERM", EPERM, RenameError::PermissionDenied},
                             {"EROFS", EROFS, RenameError::PermissionDenied},
                             {"ENAMETOOLONG", ENAMETOOLONG, RenameError::NameTooLong},
                             {"EXDEV", EXDEV, RenameError::Other},
                             {"ENOTDIR", ENOTDIR, RenameError::Other},
                             {"EIO", EIO, RenameError::Other},
                             {"EBUSY", EBUSY, RenameError::Other},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::platform
