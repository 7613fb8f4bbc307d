// The helpers every test stands on: a fault here would let a test pass on
// the wrong folder or hide what a run left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/printable.h"
#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// One CTest entry puts TMPDIR on an ext4 image; a folder made elsewhere would
// test tmpfs again under that entry's name.
TEST(TempFolder, IsMadeUnderTmpdirAndRemovedWithWhatItHolds) {
  TempFolder base;
  std::string made;
  {
    ScopedEnv tmpdir("TMPDIR", base.path());
    TempFolder folder;
    made = folder.path();
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(base.path()));
    folder.AddFolder("one/two");
    folder.AddFile("one/two/deep.txt", "deep");
    folder.AddFile("top.txt", "top");
    ASSERT_TRUE(fs::exists(made + "/one/two/deep.txt"));
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(base.Names(), std::vector<std::string>{});
}

TEST(TempFolder, TwoFoldersNeverShareAPath) {
  TempFolder first, second;
  EXPECT_NE(first.path(), second.path());
  first.AddFile("mine.txt", "first's");
  EXPECT_FALSE(second.Has("mine.txt"));
}

TEST(TempFolder, KeepsRawByteNamesAndContents) {
  TempFolder folder;
  const std::string gbk = "\xb7\xe7\xbe\xb0.txt";  // not UTF-8
  folder.AddFile(gbk, std::string("a\0b", 3));
  folder.AddFile(".hidden");
  folder.AddFolder("sub");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{".hidden", "sub", gbk}));
  EXPECT_EQ(folder.Content(gbk), std::string("a\0b", 3));
  EXPECT_EQ(folder.Content(".hidden"), "");
  EXPECT_EQ(folder.Content("missing"), std::nullopt);
}

TEST(TempFolder, HasSeesADanglingLinkButNotAMissingName) {
  TempFolder folder;
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
  EXPECT_TRUE(folder.Has("dangling"));
  EXPECT_FALSE(folder.Has("nowhere"));
}

// A run that replaced a file by a link to it, or a folder by a file, must
// show in the snapshot.
TEST(TempFolder, SnapshotTellsFilesLinksAndFoldersApart) {
  TempFolder folder;
  folder.AddFile("a.txt", "alpha");
  folder.AddFolder("dir");
  folder.AddFile("dir/inside", "in the folder");
  ASSERT_EQ(symlink("a.txt", (folder / "link").c_str()), 0);
  EXPECT_EQ(folder.Snapshot(),
            (std::map<std::string, std::string>{
                {"a.txt", "file:alpha"}, {"dir", "folder:in the folder"}, {"link", "link:a.txt"}}));
  EXPECT_EQ(Snapshot(folder.path() + "/dir"),
            (std::map<std::string, std::string>{{"inside", "file:in the folder"}}));
}

struct NameRow {
  std::string name;
  std::string expected;
};

class RowNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(RowNameTest, KeepsLettersDigitsAndUnderscoresOnly) {
  const ::testing::TestParamInfo<NameRow> info(GetParam(), 0);
  EXPECT_EQ(RowName()(info), GetParam().expected);
  const ::testing::TestParamInfo<const char*> text(GetParam().name.c_str(), 0);
  EXPECT_EQ(RowName()(text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowNameTest,
                         ::testing::Values(NameRow{"Plain_name_09", "Plain_name_09"},
                                           NameRow{"with space", "with_space"},
                                           NameRow{"a-b.c/d", "a_b_c_d"},
                                           NameRow{"\xe4\xb8\xad", "___"}),
                         [](const auto& row) { return "row" + std::to_string(row.index); });

// A table of numbers is named by each number, not by its place in the table.
TEST(RowName, NamesANumberRowByItsValue) {
  EXPECT_EQ(RowName()(::testing::TestParamInfo<int>(60, 2)), "60");
  EXPECT_EQ(RowName()(::testing::TestParamInfo<int>(-1, 0)), "_1");
}

TEST(Printable, ShowsBytesOutsidePrintableAsciiAsHex) {
  EXPECT_EQ(Printable("a.txt"), "a.txt");
  EXPECT_EQ(Printable(std::string("\x01\\\x7f\xff", 4)), "\\x01\\x5c\\x7f\\xff");
}

}  // namespace
}  // namespace kestrova::testing
