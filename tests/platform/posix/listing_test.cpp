/*
 * Checks how a folder on disk is read into separate lists of file and folder names, using real
 * entries made in a temporary folder. A test first makes its entries and then reads them, and a
 * shared helper holds the folders-only reading against the full one. Later tests change a path
 * while its folder is held open, to show that reading stays with the opened folder while a
 * separate check follows the path. The last ones hand an entry's type straight to the classifier,
 * so the result does not hang on what the file system reports.
 */
#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/listing_entry.h"
#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using ::testing::IsEmpty;
using testing::TempFolder;
using ::testing::UnorderedElementsAre;

class ListingTest : public ::testing::Test {
 protected:
  // The target is stored as given and resolved from the link's own folder, so "dir" means the
  // entry beside the link, and it need not exist. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (folder_ / name).c_str()), 0) << name;
  }
  // The listing; the subfolders alone, read on their own, must be its folders.
  FolderListing List() {
    ListingResult result = ListFolder(folder_.path());
    EXPECT_EQ(result.error, 0);
    const ListingResult subfolders = ListSubfolders(folder_.path());
    EXPECT_EQ(subfolders.error, 0);
    EXPECT_EQ(subfolders.listing.folders, result.listing.folders);
    EXPECT_THAT(subfolders.listing.files, IsEmpty());
    return result.listing;
  }

  TempFolder folder_;
};

TEST_F(ListingTest, PutsFilesAndFoldersApart) {
  folder_.AddFile("a.txt");
  folder_.AddFile("b");
  folder_.AddFolder("sub");
  // A folder named like a file shows that the kind comes from the entry, not from an extension.
  folder_.AddFolder("sub.txt");

  const FolderListing listing = List();

  EXPECT_THAT(listing.files, UnorderedElementsAre("a.txt", "b"));
  EXPECT_THAT(listing.folders, UnorderedElementsAre("sub", "sub.txt"));
}

TEST_F(ListingTest, LeavesOutHiddenNamesAndTheDotEntries) {
  folder_.AddFile(".hidden.txt");
  folder_.AddFolder(".git");
  folder_.AddFile("shown.txt");

  const FolderListing listing = List();

  EXPECT_THAT(listing.files, UnorderedElementsAre("shown.txt"));
  EXPECT_THAT(listing.folders, IsEmpty());
}

TEST_F(ListingTest, CountsLinksAsWhatTheyPointTo) {
  folder_.AddFile("file.txt");
  folder_.AddFolder("dir");
  Link("file.txt", "to-file");
  Link("dir", "to-dir");
  Link("to-dir", "to-link-to-dir");
  // "nowhere" is never made, and the two loop links point at each other, so none of the three
  // resolves. They must still be listed, as files.
  Link("nowhere", "dangling");
  Link("loop-b", "loop-a");
  Link("loop-a", "loop-b");

  const FolderListing listing = List();

  EXPECT_THAT(listing.files,
              UnorderedElementsAre("file.txt", "to-file", "dangling", "loop-a", "loop-b"));
  EXPECT_THAT(listing.folders, UnorderedElementsAre("dir", "to-dir", "to-link-to-dir"));
}

TEST_F(ListingTest, CountsSpecialFilesAsFiles) {
  // Opening a pipe to read normally blocks until a writer comes, so a listing that opened its
  // entries that way would hang here.
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);

  EXPECT_THAT(List().files, UnorderedElementsAre("pipe"));
}

TEST_F(ListingTest, GivesNamesAsRawBytes) {
  const std::string gbk = "\xd6\xd0\xce\xc4.txt";  // not valid UTF-8
  const std::string utf8 = "中文.txt";
  folder_.AddFile(gbk);
  folder_.AddFile(utf8);

  EXPECT_THAT(List().files, UnorderedElementsAre(gbk, utf8));
}

TEST_F(ListingTest, ReadsEveryEntryOfALargeFolder) {
  constexpr int kCount = 3000;  // several reads of the kernel's entry buffer
  for (int i = 0; i < kCount; ++i) folder_.AddFile("file-" + std::to_string(i) + ".dat");

  const FolderListing listing = List();

  EXPECT_EQ(listing.files.size(), std::size_t{kCount});
  std::vector<std::string> sorted = listing.files;
  // unique drops only equal neighbours, hence the sort, and returns the end when it dropped
  // nothing. The count alone would pass if one name were missed and another given twice.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

struct UnreadableRow {
  const char* name;
  std::string path;  // relative to the folder
  int error;
};
void PrintTo(const UnreadableRow& row, std::ostream* out) {
  *out << row.name;
}

class UnreadableFolderTest : public ListingTest,
                             public ::testing::WithParamInterface<UnreadableRow> {};

TEST_P(UnreadableFolderTest, GivesTheErrorAndNothingElse) {
  folder_.AddFile("plain.txt");

  const ListingResult result = ListFolder(folder_ / GetParam().path);

  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_THAT(result.listing.files, IsEmpty());
  EXPECT_FALSE(CanEnterFolder(folder_ / GetParam().path));
}

// "gone" is never made, hence ENOENT. The other two rows meet plain.txt where a folder is needed,
// which gives ENOTDIR even though nothing called "sub" exists.
INSTANTIATE_TEST_SUITE_P(Listing, UnreadableFolderTest,
                         ::testing::ValuesIn(std::vector<UnreadableRow>{
                             {"Missing", "gone", ENOENT},
                             {"AFile", "plain.txt", ENOTDIR},
                             {"UnderAFile", "plain.txt/sub", ENOTDIR},
                         }),
                         RowName());

// What happens to a folder after it was opened for listing, and whether its
// path still leads to it.
struct AfterOpenRow {
  const char* name;
  std::string opened;  // relative to the base folder
  std::function<void(const TempFolder&)> change;
  bool still_there;
};
void PrintTo(const AfterOpenRow& row, std::ostream* out) {
  *out << row.name;
}

void Move(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
}

class AfterOpenTest : public ::testing::TestWithParam<AfterOpenRow> {};

// Only "work" holds mine.txt. Once "other" has taken its place, a reading by path would not find
// that name, so finding it proves the opened folder was read.
TEST_P(AfterOpenTest, TellsWhetherThePathStillLeadsToTheFolder) {
  const AfterOpenRow& row = GetParam();
  TempFolder base;
  base.AddFolder("work");
  base.AddFolder("other");
  base.AddFile("work/mine.txt");
  ASSERT_EQ(symlink("work", (base / "link").c_str()), 0);
  const auto folder = ListedFolder::Open(base / row.opened);
  ASSERT_TRUE(folder->ok());

  row.change(base);

  EXPECT_EQ(folder->IsStillAtItsPath(), row.still_there);
  // Wherever the path leads now, the folder read is the one opened.
  EXPECT_THAT(ListFolder(*folder).listing.files, ::testing::Contains("mine.txt"));
}

// What counts is the folder the path leads to, not whether a link is on the way: "link" leading to
// "work" gives true, while "link" turned to "other" gives false though "work" never moved.
INSTANTIATE_TEST_SUITE_P(
    Listing, AfterOpenTest,
    ::testing::ValuesIn(std::vector<AfterOpenRow>{
        {"Unchanged", "work", [](const TempFolder&) {}, true},
        {"ContentChanged", "work", [](const TempFolder& b) { b.AddFile("work/new.txt"); }, true},
        {"OpenedThroughALink", "link", [](const TempFolder&) {}, true},
        {"MovedAway", "work", [](const TempFolder& b) { Move(b / "work", b / "gone"); }, false},
        {"MovedAndAnotherPutInItsPlace", "work",
         [](const TempFolder& b) {
           // "work" holds a file, and rename does not replace a folder that has content, so it
           // must be out of the way before "other" can take its name.
           Move(b / "work", b / "gone");
           Move(b / "other", b / "work");
         },
         false},
        {"SwappedForALink", "work",
         [](const TempFolder& b) {
           Move(b / "work", b / "gone");
           ASSERT_EQ(symlink("other", (b / "work").c_str()), 0);
         },
         false},
        {"LinkTurnedElsewhere", "link",
         [](const TempFolder& b) {
           // symlink fails with EEXIST on a name in use, so the old link goes first.
           ASSERT_EQ(unlink((b / "link").c_str()), 0);
           ASSERT_EQ(symlink("other", (b / "link").c_str()), 0);
         },
         false},
    }),
    RowName());

TEST(ListedFolderTest, AFolderThatCannotBeOpenedGivesItsError) {
  TempFolder base;
  const auto folder = ListedFolder::Open(base / "missing");
  // A failed Open still gives an object to ask; it keeps the error, and listing through it reports
  // the same one.
  EXPECT_EQ(folder->error(), ENOENT);
  EXPECT_FALSE(folder->IsStillAtItsPath());
  EXPECT_EQ(ListFolder(*folder).error, ENOENT);
}

TEST_F(ListingTest, CanEnterAFolderAndALinkToOne) {
  folder_.AddFolder("dir");
  Link("dir", "to-dir");

  EXPECT_TRUE(CanEnterFolder(folder_.path()));
  EXPECT_TRUE(CanEnterFolder(folder_ / "to-dir"));
  EXPECT_TRUE(CanEnterFolder("/"));
}

// File systems that leave d_type unknown must give the same answer as those that fill it.
struct EntryRow {
  const char* name;
  unsigned char d_type;
  posix::EntryKind expected;
};
void PrintTo(const EntryRow& row, std::ostream* out) {
  *out << row.name;
}

class EntryKindTest : public ListingTest, public ::testing::WithParamInterface<EntryRow> {};

TEST_P(EntryKindTest, FollowsTheTypeOrAsksTheSystem) {
  folder_.AddFile("file");
  folder_.AddFolder("dir");
  Link("dir", "link-to-dir");
  Link("file", "link-to-file");
  Link("nowhere", "dangling");
  const int fd = open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  // The name is looked up in the folder behind fd, which must stay open until here. EXPECT rather
  // than ASSERT lets a mismatch still reach the close.
  EXPECT_EQ(posix::KindOfEntry(fd, GetParam().name, GetParam().d_type), GetParam().expected);
  close(fd);
}

// Following "dangling" or "removed" fails with ENOENT alike, yet one is a File and the other Gone;
// only a look at the entry itself, without following it, tells them apart.
INSTANTIATE_TEST_SUITE_P(Listing, EntryKindTest,
                         ::testing::ValuesIn(std::vector<EntryRow>{
                             {"file", DT_UNKNOWN, posix::EntryKind::File},
                             {"dir", DT_UNKNOWN, posix::EntryKind::Folder},
                             {"link-to-dir", DT_UNKNOWN, posix::EntryKind::Folder},
                             {"link-to-file", DT_UNKNOWN, posix::EntryKind::File},
                             {"dangling", DT_UNKNOWN, posix::EntryKind::File},
                             {"removed", DT_UNKNOWN, posix::EntryKind::Gone},
                             {"link-to-dir", DT_LNK, posix::EntryKind::Folder},
                             {"dangling", DT_LNK, posix::EntryKind::File},
                         }),
                         [](const auto& row) {
                           std::string name = row.param.name;
                           // GoogleTest does not accept a hyphen in a test name, and some entries
                           // appear under both types, so the suffix keeps names unique: "dangling"
                           // gives dangling_Unknown and dangling_Link.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (row.param.d_type == DT_LNK ? "_Link" : "_Unknown");
                         });

}  // namespace
}  // namespace kestrova::platform
