/*
 * Creates real files and folders in a temporary folder, lists them with ListFolder and
 * ListSubfolders, and checks which names come back and how they are spelled. Chinese and emoji
 * names must return as the same UTF-8 bytes, hidden and system entries must be missing, and a path
 * that cannot be listed must give a failed result. The last test passes the folder on to the
 * renamer and lists it again after each direction.
 */
#include "platform/listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/collation.h"
#include "platform/renamer.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using testing::TempFolder;
using ::testing::UnorderedElementsAre;

const std::string kPhoto = "\xE7\x85\xA7\xE7\x89\x87.txt";                  // 照片.txt
// U+1F600 takes four bytes in UTF-8 but a surrogate pair in UTF-16, so this name fails if the two
// units of the pair are converted one by one.
const std::string kSmile = "\xF0\x9F\x98\x80 smile.txt";                    // 😀 smile.txt
const std::string kAlbum = "\xE7\x9B\xB8\xE5\x86\x8C";                      // 相册
const std::string kMixed = "\xE6\x97\xA5\xE8\xAE\xB0-\xF0\x9F\x93\x9D.md";  // 日记-📝.md

TEST(Win32ListingTest, ChineseAndEmojiNamesComeBackAsUtf8) {
  TempFolder folder;
  folder.AddFile(kPhoto);
  folder.AddFile(kSmile);
  folder.AddFile(kMixed);
  folder.AddFolder(kAlbum);

  const ListingResult result = ListFolder(folder.path());

  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_THAT(result.listing.files, UnorderedElementsAre(kPhoto, kSmile, kMixed));
  EXPECT_THAT(result.listing.folders, UnorderedElementsAre(kAlbum));
  const ListingResult subfolders = ListSubfolders(folder.path());
  EXPECT_EQ(subfolders.listing.folders, result.listing.folders);
  EXPECT_TRUE(subfolders.listing.files.empty());
}

TEST(Win32ListingTest, HiddenAndSystemEntriesAreLeftOutReadOnlyOnesStay) {
  TempFolder folder;
  folder.AddFile("shown.txt");
  folder.AddFile("hidden.txt");
  folder.SetAttributes("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  folder.AddFile("system.txt");
  folder.SetAttributes("system.txt", FILE_ATTRIBUTE_SYSTEM);
  folder.AddFile("read-only.txt");
  folder.SetAttributes("read-only.txt", FILE_ATTRIBUTE_READONLY);
  folder.AddFolder("hidden folder");
  folder.SetAttributes("hidden folder", FILE_ATTRIBUTE_HIDDEN);
  folder.AddFolder("folder");

  // Goes through the overload for an opened folder; the temporary that Open returns lives until
  // the call is over, and the result outlives it.
  const ListingResult result = ListFolder(*ListedFolder::Open(folder.path()));

  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_THAT(result.listing.files, UnorderedElementsAre("shown.txt", "read-only.txt"));
  EXPECT_THAT(result.listing.folders, UnorderedElementsAre("folder"));
  // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
  // folder goes out of scope.
  folder.SetAttributes("read-only.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32ListingTest, AFolderThatCannotBeReadSaysWhy) {
  TempFolder folder;
  EXPECT_FALSE(ListFolder(folder / "absent").ok());
  EXPECT_FALSE(CanEnterFolder(folder / "absent"));
  folder.AddFile("file.txt");
  // The path exists, yet a file is no folder to enter.
  EXPECT_FALSE(CanEnterFolder(folder / "file.txt"));
  EXPECT_TRUE(CanEnterFolder(folder.path()));
}

// Listed, renamed and listed again: the names survive the whole way.
TEST(Win32ListingTest, ChineseAndEmojiNamesSurviveARenameRoundTrip) {
  TempFolder folder;
  folder.AddFile(kPhoto, "photo");
  folder.AddFile(kSmile, "smile");
  const std::string new_photo = "\xE6\x96\xB0-000.txt";      // 新-000.txt
  const std::string new_smile = "\xF0\x9F\x8E\x89-001.txt";  // 🎉-001.txt

  {
    // This renamer and the folder opened for it are gone at the closing brace, so what follows
    // looks at the folder afresh.
    const auto renamer = MakeNoReplaceRenamer(ListedFolder::Open(folder.path()));
    EXPECT_TRUE(renamer->Rename(kPhoto, new_photo).ok());
    EXPECT_TRUE(renamer->Rename(kSmile, new_smile).ok());
  }
  EXPECT_THAT(ListFolder(folder.path()).listing.files, UnorderedElementsAre(new_photo, new_smile));
  EXPECT_EQ(folder.Content(new_photo), "photo");

  const auto back = MakeNoReplaceRenamer(ListedFolder::Open(folder.path()));
  EXPECT_TRUE(back->Rename(new_photo, kPhoto).ok());
  EXPECT_TRUE(back->Rename(new_smile, kSmile).ok());
  EXPECT_THAT(ListFolder(folder.path()).listing.files, UnorderedElementsAre(kPhoto, kSmile));
  EXPECT_EQ(folder.Content(kSmile), "smile");
}

}  // namespace
}  // namespace kestrova::platform
