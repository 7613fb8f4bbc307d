/*
 * Checks that a run refuses new names Windows can't take before it touches a file, and that an
 * ordinary name still goes through. Both tests build a real temporary folder and go through RunIn,
 * which opens it, puts the platform's name rules into the request and runs the rename with the
 * system's renamer. The table pairs an identifier, width and extension with the expected status
 * and exact message; listing the folder again then shows that the files kept their names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/listing.h"
#include "platform/name_rules.h"
#include "platform/renamer.h"
#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::engine {
namespace {

using ::testing::UnorderedElementsAreArray;

// The texts the user reads, written out here.
constexpr std::string_view kShownIdentifierRefused =
    "文件名标识符中不能含有 “<”、“>”、“:”、“\"”、“/”、“\\”、“|”、“?”、“*”、控制字符或空字符 ! "
    "不能更名 ! 请更改文件名标识符 ！";
// The extension ends the new name, so this message asks for another extension, where the other two
// ask for another identifier.
constexpr std::string_view kShownTrailingRefused =
    "新文件名不能以 “.” 或空格结尾 ! 不能更名 ! 请更改扩展名 ！";
constexpr std::string_view kShownDeviceRefused =
    "新文件名不能是设备名（CON、PRN、AUX、NUL、COM1 至 COM9、LPT1 至 LPT9）! 不能更名 ! "
    "请更改文件名标识符 ！";

struct RefusedCase {
  const char* name;
  // A std::string rather than a const char*, so that a row can hold a null character in the
  // middle.
  std::string identifier;
  std::string width;
  std::string extension;  // of the files listed and chosen
  RunStatus status;
  std::string_view message;
};

class WindowsRefusedNameTest : public ::testing::TestWithParam<RefusedCase> {};

// A run over the selected files of the folder, with Windows' rules for names.
RunOutcome RunIn(const testing::TempFolder& folder, const std::vector<std::string>& selected,
                 const std::string& extension, const std::string& identifier,
                 const std::string& width) {
  // Numbering starts at 0, so with width 3 the first file gets 000 and the second 001.
  const RunRequest request{.extension = extension,
                           .identifier = identifier,
                           .width = width,
                           .start = "0",
                           .rules = platform::FileNameRules()};
  ProgressRule progress;
  const auto renamer = platform::MakeNoReplaceRenamer(platform::ListedFolder::Open(folder.path()));
  return RunRename(selected, request, progress, *renamer);
}

// Each name Windows refuses is refused before any rename, with a message of
// its own, rather than failing file by file with the system's English words.
TEST_P(WindowsRefusedNameTest, IsRefusedBeforeAnyRename) {
  const RefusedCase& c = GetParam();
  testing::TempFolder folder;
  // Makes \"sub\\\" and \"sub/\" name a folder that exists: a rename let through could really move
  // the files into it, and they would then be gone from the listing below.
  folder.AddFolder("sub");
  const std::vector<std::string> selected = {"a." + c.extension, "b." + c.extension};
  for (const std::string& name : selected) folder.AddFile(name, name);

  const RunOutcome outcome = RunIn(folder, selected, c.extension, c.identifier, c.width);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.message, c.message);
  EXPECT_THAT(platform::ListFolder(folder.path()).listing.files,
              UnorderedElementsAreArray(selected));
}

// The device rows depend on the name built from identifier, number and extension. \"CON.\" with
// width 1 gives CON.0.txt, whose part before the first dot is the device. \"COM\" gives COM0.txt,
// which isn't among the refused names, and then COM1.txt, which is; so the second file alone must
// stop the whole run. The Nul row passes its length, 3, because a plain literal would end at the
// null character and leave just \"a\".
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsRefusedNameTest,
    ::testing::ValuesIn(std::vector<RefusedCase>{
        {"ParentFolder", "..\\", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Subfolder", "sub\\", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Slash", "sub/", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Drive", "C:", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Colon", "x:y-", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Nul", std::string("a\0b", 3), "3", "txt", RunStatus::IdentifierRefused,
         kShownIdentifierRefused},
        {"QuestionMark", "a?b", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Star", "a*", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Quote", "\"", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"LessThan", "<a", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"GreaterThan", "a>", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Pipe", "a|b", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Control1", "a\x01", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Control31", "\x1f", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"Newline", "a\nb", "3", "txt", RunStatus::IdentifierRefused, kShownIdentifierRefused},
        {"TrailingSpace", "A-", "3", "txt ", RunStatus::TrailingDotOrSpaceRefused,
         kShownTrailingRefused},
        {"TrailingDot", "A-", "3", "txt.", RunStatus::TrailingDotOrSpaceRefused,
         kShownTrailingRefused},
        {"Con", "CON.", "1", "txt", RunStatus::DeviceNameRefused, kShownDeviceRefused},
        {"AuxAndASpaceInLowerCase", "aux .", "1", "txt", RunStatus::DeviceNameRefused,
         kShownDeviceRefused},
        {"NulWithTwoExtensions", "Nul.", "2", "txt", RunStatus::DeviceNameRefused,
         kShownDeviceRefused},
        {"Com1AtTheSecondFile", "COM", "1", "txt", RunStatus::DeviceNameRefused,
         kShownDeviceRefused},
        {"Lpt9", "LPT9.", "1", "log", RunStatus::DeviceNameRefused, kShownDeviceRefused},
    }),
    kestrova::testing::RowName());

TEST(WindowsIdentifierTest, AnOrdinaryIdentifierRenamesInTheListedFolder) {
  testing::TempFolder folder;
  folder.AddFile("a.txt", "a");
  folder.AddFile("b.txt", "b");

  const RunOutcome outcome =
      RunIn(folder, {"a.txt", "b.txt"}, "txt", "\xE7\x85\xA7\xE7\x89\x87-" /* 照片- */, "3");

  EXPECT_EQ(outcome.status, RunStatus::Done);
  EXPECT_TRUE(outcome.failures.empty());
  // Compared without regard to order, since the order of the listing isn't what is tested here.
  EXPECT_THAT(platform::ListFolder(folder.path()).listing.files,
              UnorderedElementsAreArray(
                  {"\xE7\x85\xA7\xE7\x89\x87-000.txt", "\xE7\x85\xA7\xE7\x89\x87-001.txt"}));
  // The content tells the files apart once their names are gone: b.txt, second in the selection,
  // must be the one numbered 001.
  EXPECT_EQ(folder.Content("\xE7\x85\xA7\xE7\x89\x87-001.txt"), "b");
}

}  // namespace
}  // namespace kestrova::engine
