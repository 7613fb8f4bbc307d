#include "platform/win32/long_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "support/row_name.h"

namespace kestrova::platform::win32 {
namespace {

struct LongPathCase {
  const char* name;
  std::string path;
  std::string current;  // the current folder a relative path is taken from
  std::string long_form;
};

// Holds no state. The table runs as suite Paths/LongPathTest, apart from the plain tests below
// under the bare name, as GoogleTest allows one fixture class for each suite.
class LongPathTest : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongPathTest, WritesThePathInTheLongForm) {
  const LongPathCase& c = GetParam();
  // The ChineseNames row has its characters in plain literals, so it matches only when the
  // compiler's execution character set is UTF-8.
  EXPECT_EQ(Narrow(LongPath(c.path, c.current)), c.long_form);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LongPathTest,
    ::testing::ValuesIn(std::vector<LongPathCase>{
        {"Drive", "C:\\Work\\a.txt", "D:\\", "\\\\?\\C:\\Work\\a.txt"},
        {"DriveRoot", "C:\\", "D:\\", "\\\\?\\C:\\"},
        {"DriveLetterAlone", "C:", "D:\\x", "\\\\?\\C:\\"},
        {"DoubledAtTheRoot", "C:\\\\a.txt", "D:\\", "\\\\?\\C:\\a.txt"},
        {"Slashes", "C:/Work//a.txt", "D:\\", "\\\\?\\C:\\Work\\a.txt"},
        {"TrailingSeparator", "C:\\Work\\", "D:\\", "\\\\?\\C:\\Work"},
        {"Unc", "\\\\server\\share\\photos\\a.jpg", "C:\\",
         "\\\\?\\UNC\\server\\share\\photos\\a.jpg"},
        {"UncRoot", "\\\\server\\share\\", "C:\\", "\\\\?\\UNC\\server\\share\\"},
        {"UncWithSlashes", "//server/share/a", "C:\\", "\\\\?\\UNC\\server\\share\\a"},
        {"UncParentStopsAtTheShare", "\\\\server\\share\\..\\..\\a", "C:\\",
         "\\\\?\\UNC\\server\\share\\a"},
        {"DotPieces", "C:\\Work\\.\\a\\.\\b.txt", "D:\\", "\\\\?\\C:\\Work\\a\\b.txt"},
        {"ParentPieces", "C:\\Work\\sub\\..\\a.txt", "D:\\", "\\\\?\\C:\\Work\\a.txt"},
        {"ParentStopsAtTheRoot", "C:\\..\\..\\a.txt", "D:\\", "\\\\?\\C:\\a.txt"},
        // Windows would strip these from a plain path; here they stay.
        {"TrailingSpace", "C:\\Work\\a.txt ", "D:\\", "\\\\?\\C:\\Work\\a.txt "},
        {"TrailingDot", "C:\\Work\\c.txt.", "D:\\", "\\\\?\\C:\\Work\\c.txt."},
        {"TrailingDotsAndSpaces", "C:\\Work. \\d. .", "D:\\", "\\\\?\\C:\\Work. \\d. ."},
        {"ThreeDotsIsAName", "C:\\Work\\...", "D:\\", "\\\\?\\C:\\Work\\..."},
        {"DeviceNameIsAName", "C:\\Work\\CON.txt", "D:\\", "\\\\?\\C:\\Work\\CON.txt"},
        {"Relative", "a\\b.txt", "C:\\Work", "\\\\?\\C:\\Work\\a\\b.txt"},
        {"RelativeParent", "..\\there", "C:\\Work\\here", "\\\\?\\C:\\Work\\there"},
        {"RelativeToAShare", "a.txt", "\\\\server\\share\\photos",
         "\\\\?\\UNC\\server\\share\\photos\\a.txt"},
        {"RootOfTheCurrentDrive", "\\a.txt", "C:\\Work", "\\\\?\\C:\\a.txt"},
        {"RootOfTheCurrentShare", "\\a.txt", "\\\\server\\share\\photos",
         "\\\\?\\UNC\\server\\share\\a.txt"},
        {"DriveRelativeOnTheCurrentDrive", "c:a.txt", "C:\\Work", "\\\\?\\C:\\Work\\a.txt"},
        {"DriveRelativeOnAnotherDrive", "D:a.txt", "C:\\Work", "\\\\?\\D:\\a.txt"},
        {"CurrentInTheLongForm", "a.txt", "\\\\?\\C:\\Work", "\\\\?\\C:\\Work\\a.txt"},
        {"CurrentUncInTheLongForm", "a.txt", "\\\\?\\UNC\\server\\share",
         "\\\\?\\UNC\\server\\share\\a.txt"},
        {"AlreadyLong", "\\\\?\\C:\\Work\\a. ", "D:\\", "\\\\?\\C:\\Work\\a. "},
        {"Device", "\\\\.\\pipe\\x", "D:\\", "\\\\.\\pipe\\x"},
        {"ChineseNames", "C:\\照片\\一月.jpg", "D:\\", "\\\\?\\C:\\照片\\一月.jpg"},
    }),
    kestrova::testing::RowName());

TEST(LongPathTest, APathLongerThanTheOldLimitStaysWhole) {
  // 3 + 300 + 6 = 309 characters, past the 260 of MAX_PATH.
  const std::string deep = "C:\\" + std::string(300, 'x') + "\\a.txt";
  EXPECT_EQ(Narrow(LongPath(deep, "D:\\")), "\\\\?\\" + deep);
}

TEST(LongPathTest, ARelativePathIsTakenFromTheCurrentFolder) {
  const std::wstring here = LongPath(".");
  ASSERT_TRUE(here.starts_with(L"\\\\?\\")) << Narrow(here);
  // Holds when the tests run in a folder below a root, because the long form of a root already
  // ends in a separator.
  EXPECT_EQ(LongPath("a.txt"), here + L"\\a.txt");
}

}  // namespace
}  // namespace kestrova::platform::win32
