#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/name_text.h"

namespace kestrova::platform {
namespace {

TEST(PosixPathsTest, FoldersKeepTheirSeparatorAtTheRootOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/"}, {"//", "/"}, {"/home/", "/home"}, {"/home/user//", "/home/user"}};
  for (const auto& [given, normal] : cases) EXPECT_EQ(NormalisedFolder(given), normal) << given;
}

TEST(PosixPathsTest, NamesJoinWithoutADoubledSeparator) {
  EXPECT_EQ(JoinPath("/", "a.txt"), "/a.txt");
  EXPECT_EQ(JoinPath("/home", "a.txt"), "/home/a.txt");
}

// A backslash is an ordinary byte of a Linux name, and letter case tells
// two paths apart.
TEST(PosixPathsTest, OnlyTheSlashSeparates) {
  EXPECT_FALSE(IsSeparator('\\'));
  EXPECT_EQ(NormalisedFolder("/a\\b\\"), "/a\\b\\");
  EXPECT_FALSE(SamePath("/Home", "/home"));
  EXPECT_EQ(RootLength("C:\\"), 0u);
}

TEST(PosixPathsTest, TheTreeShowsThePathFromTheRootDown) {
  using Steps = std::vector<std::pair<std::string, std::string>>;
  const auto steps = [](const std::string& folder) {
    Steps out;
    for (const FolderStep& step : StepsFromRoot(folder)) out.emplace_back(step.path, step.name);
    return out;
  };
  EXPECT_EQ(steps("/"), (Steps{{"/", "/"}}));
  EXPECT_EQ(steps("/home/user"), (Steps{{"/", "/"}, {"/home", "home"}, {"/home/user", "user"}}));
  EXPECT_EQ(steps("relative"), Steps{});
}

// Shown text is the name decoded as local 8-bit text (UTF-8 here); a byte
// that is no valid UTF-8 shows as the replacement character, while the name
// itself stays the disk's bytes and still renames.
TEST(PosixNameTextTest, NamesShowAsTheirLocal8BitText) {
  const std::string photo = "\xE7\x85\xA7\xE7\x89\x87.txt";
  EXPECT_EQ(NameToText(photo), QString::fromUtf8("\xE7\x85\xA7\xE7\x89\x87.txt"));
  EXPECT_EQ(TextToName(NameToText(photo)), photo);
  EXPECT_EQ(NameToText("a\xFF.txt"), QString::fromUtf8("a\xEF\xBF\xBD.txt"));
}

}  // namespace
}  // namespace kestrova::platform
