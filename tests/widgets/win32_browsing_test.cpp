/*
 * Tests the folder tree and the file list on Windows against folders made on disk for each test. A
 * test fills a TempFolder, points a widget at it with setDirectory and compares what the widget
 * then reports. Tree rows are read through Entries, which turns each into text, level and folder
 * so that whole rows compare at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/name_text.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "tree_entries.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"

namespace kestrova::widgets {
namespace {

using kestrova::testing::TempFolder;
using ::testing::ElementsAre;

const std::string kAlbum = "\xE7\x9B\xB8\xE5\x86\x8C";      // 相册
// The "." also ends the last hex escape; a letter from a to f there would be read as part of it.
const std::string kPhoto = "\xE7\x85\xA7\xE7\x89\x87.jpg";  // 照片.jpg

// The tree on Windows: the drive root "X:\" first, then one entry per folder
// down to the current one, then its subfolders, all with "\" paths and their
// names shown as the system gives them.
TEST(Win32FolderTreeTest, ShowsThePathFromTheDriveRootAndTheSubfolders) {
  TempFolder root;
  root.AddFolder(kAlbum);
  root.AddFolder("b");

  DirectoryListBox tree;
  // Qt's "/" and a trailing separator are taken as Windows writes them.
  std::string given = root.path() + "\\";
  tree.setDirectory(given);

  EXPECT_EQ(tree.directory(), root.path());
  const std::vector<Entry> entries = Entries(tree);
  // The drive, the current folder and two subfolders make at least four rows. Stopping here also
  // keeps the unsigned size() - 3 below from wrapping around.
  ASSERT_GE(entries.size(), 4u);
  const std::string drive = root.path().substr(0, 3);
  EXPECT_EQ(entries.front(), (Entry{drive, 0, drive}));
  // The last three rows are the current folder, "b" and the album, so with 7 rows the current one
  // is row 4.
  const std::size_t current = entries.size() - 3;
  EXPECT_EQ(entries[current].folder, root.path());
  EXPECT_EQ(tree.currentRow(), int(current));
  const int level = entries[current].level;
  EXPECT_EQ(entries[current + 1], (Entry{"b", level + 1, root / "b"}));
  EXPECT_EQ(entries[current + 2], (Entry{kAlbum, level + 1, root / kAlbum}));
}

TEST(Win32FolderTreeTest, OpensAFolderGivenInAnyLetterCaseOnlyOnce) {
  TempFolder root;
  DirectoryListBox tree;
  FileListBox files;
  tree.setFileList(&files);
  tree.setDirectory(root.path());
  int changes = 0;
  // Connected after the first setDirectory, so only the second call can be counted.
  QObject::connect(&tree, &DirectoryListBox::changed, [&] { ++changes; });

  std::string other_case = root.path();
  // Only ASCII letters change ('a' 97 becomes 'A' 65); the bytes of other UTF-8 characters stay
  // whole.
  for (char& c : other_case) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  tree.setDirectory(other_case);

  EXPECT_EQ(changes, 0);
  EXPECT_EQ(tree.directory(), root.path());
}

TEST(Win32FileListTest, ListsChineseNamesAndLeavesHiddenAndSystemFilesOut) {
  TempFolder root;
  root.AddFile(kPhoto);
  root.AddFile("a.txt");
  root.AddFile("hidden.txt");
  root.SetAttributes("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  root.AddFile("system.txt");
  root.SetAttributes("system.txt", FILE_ATTRIBUTE_SYSTEM);
  // A subfolder must not turn up among the files either.
  root.AddFolder(kAlbum);

  FileListBox files;
  files.setDirectory(root.path());

  const auto names = files.names();
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.end()), ElementsAre("a.txt", kPhoto));
  ASSERT_EQ(files.model()->rowCount(), 2);
  EXPECT_EQ(files.model()->index(1, 0).data().toString(), QString::fromUtf8(kPhoto.c_str()));
}

}  // namespace
}  // namespace kestrova::widgets
