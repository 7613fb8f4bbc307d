// The system's no-replace renamer on a real folder: what it does, and the
// real causes of failure it reports.
#include "platform/renamer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "renamer_fixture.h"
#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;
using kestrova::testing::TempFolder;

// The system's renamer on a real folder.
using SystemRenamerTest = RenamerOnAFolder;

TEST_F(SystemRenamerTest, GivesTheFileItsNewName) {
  folder_.AddFile("a.txt", "first");

  EXPECT_TRUE(renamer_->Rename("a.txt", "A-000.txt").ok());

  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("A-000.txt"), "first");
}

TEST_F(SystemRenamerTest, NeverReplacesAnExistingFile) {
  folder_.AddFile("a.txt", "first");
  folder_.AddFile("b.txt", "second");

  const FileResult result = renamer_->Rename("a.txt", "b.txt");

  EXPECT_EQ(result.error, FileError::TargetExists);
  EXPECT_EQ(folder_.Content("a.txt"), "first");
  EXPECT_EQ(folder_.Content("b.txt"), "second");
}

TEST_F(SystemRenamerTest, RenamesALinkItselfAndLeavesItsTarget) {
  folder_.AddFile("target.txt", "kept");
  // The link text is relative, so it resolves beside the link and stays valid when the link gets
  // another name in the same folder.
  ASSERT_EQ(symlink("target.txt", (folder_ / "link.txt").c_str()), 0);

  EXPECT_TRUE(renamer_->Rename("link.txt", "A-000.txt").ok());

  EXPECT_EQ(folder_.Content("target.txt"), "kept");
  // lstat looks at the link itself. stat would follow it to target.txt and report a regular file.
  struct stat st {};
  ASSERT_EQ(lstat((folder_ / "A-000.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(SystemRenamerTest, KeepsNamesThatAreNotUtf8Intact) {
  // The bytes ff and fe cannot occur in UTF-8, so a renamer that converted or checked the encoding
  // would fail here. The trailing \x41 is a plain "A".
  const std::string odd = "\xff\xfe\x81\x41.txt";
  folder_.AddFile(odd, "raw");

  // The second rename starts from the name the first one gives, so a failure here ends the test.
  ASSERT_TRUE(renamer_->Rename(odd, "A-000.txt").ok());
  ASSERT_TRUE(renamer_->Rename("A-000.txt", odd).ok());

  EXPECT_EQ(folder_.Content(odd), "raw");
}

// The folder was opened when it was listed: moved, it is still where the renames go.
TEST_F(SystemRenamerTest, RenamesInTheOpenedFolderWhereverItWent) {
  TempFolder elsewhere;
  folder_.AddFile("a.txt", "first");
  const std::string moved = elsewhere / "moved";
  ASSERT_EQ(::rename(folder_.path().c_str(), moved.c_str()), 0);
  // An empty folder now stands at the old path. A renamer that looked the path up again would land
  // in it and find no a.txt.
  ASSERT_EQ(::mkdir(folder_.path().c_str(), 0755), 0);

  EXPECT_FALSE(renamer_->IsStillAtItsPath());
  EXPECT_TRUE(renamer_->Rename("a.txt", "A-000.txt").ok());

  EXPECT_EQ(elsewhere.Content("moved/A-000.txt"), "first");
  EXPECT_FALSE(folder_.Has("A-000.txt"));
}

TEST_F(SystemRenamerTest, FolderThatCouldNotBeOpenedRenamesNothing) {
  const auto renamer = MakeNoReplaceRenamer(ListedFolder::Open(folder_ / "missing"));
  folder_.AddFile("a.txt", "first");

  EXPECT_FALSE(renamer->IsStillAtItsPath());
  EXPECT_EQ(renamer->Rename("a.txt", "b.txt").error, FileError::NotFound);
  EXPECT_EQ(folder_.Content("a.txt"), "first");
}

struct RealCause {
  const char* name;
  std::string new_name;
  bool source_exists;
  FileError expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages.
void PrintTo(const RealCause& row, std::ostream* out) {
  *out << row.name;
}

// SystemRenamerTest already derives from Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RealCauseTest : public SystemRenamerTest, public ::testing::WithParamInterface<RealCause> {};

TEST_P(RealCauseTest, IsReportedAndLeavesTheFolderAsItWas) {
  const RealCause& row = GetParam();
  if (row.source_exists) folder_.AddFile("a.txt", "first");
  folder_.AddFile("plain", "not a folder");
  folder_.AddFolder("sub");
  // The folder beside ours is the shared temporary folder: whatever another
  // program keeps there must be there, as it was, afterwards.
  const auto beside = folder_.Content("../b.txt");

  const FileResult result = renamer_->Rename("a.txt", row.new_name);

  EXPECT_EQ(result.error, row.expected);
  EXPECT_EQ(folder_.Content("a.txt").has_value(), row.source_exists);
  EXPECT_EQ(folder_.Content("plain"), "not a folder");
  EXPECT_FALSE(folder_.Has("sub/b.txt"));
  EXPECT_EQ(folder_.Content("../b.txt"), beside);
  EXPECT_FALSE(folder_.Has("b.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Renamer, RealCauseTest,
    ::testing::ValuesIn(std::vector<RealCause>{
        {"MissingSource", "b.txt", false, FileError::NotFound},
        {"NameTooLong", std::string(252, 'n') + ".txt", true, FileError::NameTooLong},
        // Names are relative to the folder and never reach past it.
        {"NameIntoASubfolder", "sub/b.txt", true, FileError::InvalidName},
        {"NameOutOfTheFolder", "../b.txt", true, FileError::InvalidName},
        // A NUL would otherwise end the name early and give "b.txt".
        {"NameHoldingANul", std::string("b.txt\0.x", 8), true, FileError::InvalidName},
    }),
    RowName());

}  // namespace
}  // namespace kestrova::platform
