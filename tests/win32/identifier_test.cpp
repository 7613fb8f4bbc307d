/*
 * Runs whole renames on Windows folders and checks both the reported outcome and the files left
 * behind. RunRename gets the selected names, a request, a progress rule and a renamer opened on
 * the test's folder. One test passes identifiers that must stop the run, the other one that must
 * go through.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/listing.h"
#include "platform/renamer.h"
#include "support/win_temp_folder.h"

namespace kestrova::engine {
namespace {

using ::testing::UnorderedElementsAre;

// Only the identifier varies; width "3" and start "0" give the numbers 000, 001 and so on.
RunRequest Request(std::string identifier) {
  return {.extension = "txt", .identifier = std::move(identifier), .width = "3", .start = "0"};
}

// On Windows a backslash or a drive's colon would send files into another
// folder as a slash would: the run refuses them all before renaming anything.
TEST(WindowsIdentifierTest, SeparatorsAndColonsAreRefusedBeforeAnyRename) {
  testing::WinTempFolder folder;
  folder.AddFolder("sub");
  folder.AddFile("a.txt", "a");
  folder.AddFile("b.txt", "b");
  const std::vector<std::string> selected = {"a.txt", "b.txt"};

  // The last identifier needs its length of 3: without it the string would end at the zero byte
  // and be a plain "a".
  for (const std::string& identifier :
       {std::string("..\\"), std::string("sub\\"), std::string("sub/"), std::string("C:"),
        std::string("x:y-"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(identifier);
    ProgressRule progress;
    const auto renamer =
        platform::MakeNoReplaceRenamer(platform::ListedFolder::Open(folder.path()));

    const RunOutcome outcome = RunRename(selected, Request(identifier), progress, *renamer);

    EXPECT_EQ(outcome.status, RunStatus::IdentifierRefused);
    EXPECT_EQ(outcome.message, kIdentifierRefusedMessage);
    // The rounds share one folder, so a rename in any of them would show here.
    EXPECT_THAT(platform::ListFolder(folder.path()).listing.files,
                UnorderedElementsAre("a.txt", "b.txt"));
  }
  EXPECT_NE(std::string(kIdentifierRefusedMessage).find("\\"), std::string::npos);
}

TEST(WindowsIdentifierTest, AnOrdinaryIdentifierRenamesInTheListedFolder) {
  testing::WinTempFolder folder;
  folder.AddFile("a.txt", "a");
  folder.AddFile("b.txt", "b");
  const std::vector<std::string> selected = {"a.txt", "b.txt"};
  // The hyphen is part of the identifier, so the first name is these characters, then 000 and
  // ".txt".
  const RunRequest request = Request("\xE7\x85\xA7\xE7\x89\x87-");  // 照片-
  ProgressRule progress;
  const auto renamer = platform::MakeNoReplaceRenamer(platform::ListedFolder::Open(folder.path()));

  const RunOutcome outcome = RunRename(selected, request, progress, *renamer);

  EXPECT_EQ(outcome.status, RunStatus::Done);
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_THAT(
      platform::ListFolder(folder.path()).listing.files,
      UnorderedElementsAre("\xE7\x85\xA7\xE7\x89\x87-000.txt", "\xE7\x85\xA7\xE7\x89\x87-001.txt"));
  // The listing is compared in no order, so the content shows that numbers follow the selection:
  // b.txt, chosen second, became 001.
  EXPECT_EQ(folder.Content("\xE7\x85\xA7\xE7\x89\x87-001.txt"), "b");
}

}  // namespace
}  // namespace kestrova::engine
