/*
 * Drives a directory tree wired to a file list over real temporary folders and checks the rows
 * shown, the folder reached and the change signals raised. The fixture's two connections append to
 * one shared log, so a test can compare the order of signals across both widgets. A test that
 * judges signals first sets a folder, clears the log and only then acts. Whether the file list has
 * been read through names() beforehand decides if its own signal is expected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tree_entries.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"

namespace kestrova::widgets {
namespace {

using kestrova::testing::TempFolder;
using Strings = std::vector<std::string>;

// Compares whole paths exactly and gives -1 for a folder that is not listed, which the removal
// test relies on.
int RowOf(const DirectoryListBox& tree, const std::string& folder) {
  for (int row = 0; row < tree.count(); ++row) {
    if (tree.folderAt(row) == folder) return row;
  }
  return -1;
}

// The path entries of an absolute folder, from "/" down.
std::vector<Entry> PathEntries(const std::string& folder) {
  // For "/tmp/x" this gives "/" at level 0, "tmp" at level 1 with path "/tmp", and "x" at level 2
  // with path "/tmp/x".
  std::vector<Entry> entries{{"/", 0, "/"}};
  std::string path;
  int level = 0;
  // relative_path() leaves out the root, which is already the first entry.
  for (const auto& part : std::filesystem::path(folder).relative_path()) {
    path += "/" + part.string();
    entries.push_back({part.string(), ++level, path});
  }
  return entries;
}

// The events a real double-click delivers: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint at) {
  const QPointF local(at);
  const QPointF global(widget->mapToGlobal(at));
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const bool down = type != QEvent::MouseButtonRelease;
    // A release still names the left button as its cause, but no button is held any more.
    QMouseEvent event(type, local, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    // Delivery is synchronous, so the caller can check the result as soon as this returns.
    QApplication::sendEvent(widget, &event);
  }
}

class DirectoryListTest : public ::testing::Test {
 protected:
  DirectoryListTest() {
    tree.setFileList(&files);
    // The folder is read when the signal fires, so the log shows what a listener would see at that
    // moment.
    QObject::connect(&files, &FileListBox::changed,
                     [this] { log.push_back("files " + files.directory()); });
    QObject::connect(&tree, &DirectoryListBox::changed,
                     [this] { log.push_back("tree " + tree.directory()); });
  }

  // Members are destroyed in reverse order: the tree goes before the file list it points to, and
  // the folder on disk goes last.
  TempFolder root;
  FileListBox files;
  DirectoryListBox tree;
  Strings log;
};

TEST_F(DirectoryListTest, ShowsPathThenSortedSubfoldersWithoutHiddenOnes) {
  root.AddFolder("b");
  root.AddFolder("A");
  root.AddFolder(".hidden");
  root.AddFolder("c");
  root.AddFile("file.txt");
  tree.setDirectory(root.path());

  std::vector<Entry> expected = PathEntries(root.path());
  // Subfolders sit one level below the last path entry, which is the folder itself.
  const int level = expected.back().level + 1;
  for (const char* name : {"A", "b", "c"}) expected.push_back({name, level, root / name});
  EXPECT_EQ(Entries(tree), expected);
  EXPECT_EQ(tree.currentRow(), RowOf(tree, root.path()));
}

TEST_F(DirectoryListTest, RootHasOneEntryAndNoDoubleSeparator) {
  tree.setDirectory("/");
  // Without a subfolder the loop below would check nothing.
  ASSERT_GT(tree.count(), 1);
  EXPECT_EQ(Entries(tree).front(), (Entry{"/", 0, "/"}));
  EXPECT_EQ(tree.currentRow(), 0);
  for (int row = 1; row < tree.count(); ++row) {
    EXPECT_EQ(tree.folderAt(row), "/" + tree.item(row)->text().toStdString());
    EXPECT_EQ(tree.item(row)->data(DirectoryListBox::kLevelRole).toInt(), 1);
  }
}

TEST_F(DirectoryListTest, TrailingSeparatorIsDropped) {
  tree.setDirectory(root.path() + "/");
  EXPECT_EQ(tree.directory(), root.path());
}

TEST_F(DirectoryListTest, OpeningSubfolderGivesFileListItsFolderBeforeTheChange) {
  const std::string sub = root.AddFolder("sub");
  root.AddFile("sub/inside.txt");
  tree.setDirectory(root.path());
  // Reading the names first makes the file list raise its own change when the folder moves.
  files.names();
  log.clear();

  tree.openRow(RowOf(tree, sub));
  // The file list comes first, so a listener on the tree already finds it at the new folder.
  EXPECT_EQ(log, (Strings{"files " + sub, "tree " + sub}));
  EXPECT_EQ(tree.directory(), sub);
  EXPECT_EQ(std::vector<std::string>(files.names().begin(), files.names().end()),
            Strings{"inside.txt"});
  EXPECT_EQ(Entries(tree), PathEntries(sub));
}

TEST_F(DirectoryListTest, OpeningAnEntryOfThePathGoesUp) {
  const std::string deep = root.AddFolder("one/two");
  tree.setDirectory(deep);
  log.clear();
  tree.openRow(RowOf(tree, root / "one"));
  EXPECT_EQ(tree.directory(), root / "one");
  EXPECT_EQ(log, (Strings{"tree " + root / "one"}));  // the file list was never read
  EXPECT_EQ(files.directory(), root / "one");
  EXPECT_EQ(files.folder(), nullptr);
}

TEST_F(DirectoryListTest, OpeningTheCurrentFolderChangesNothing) {
  tree.setDirectory(root.path());
  // With the list read, an empty log rules out a signal from either widget.
  files.names();
  log.clear();
  tree.openRow(tree.currentRow());
  EXPECT_TRUE(log.empty());
}

TEST_F(DirectoryListTest, DoubleClickAndEnterOpen) {
  const std::string first = root.AddFolder("first");
  const std::string second = root.AddFolder("first/second");
  tree.setDirectory(root.path());
  tree.resize(200, 300);
  tree.show();
  // The row's rectangle is taken from the laid-out, visible widget.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

  const QRect rect = tree.visualItemRect(tree.item(RowOf(tree, first)));
  DoubleClick(tree.viewport(), rect.center());
  EXPECT_EQ(tree.directory(), first);

  tree.setCurrentRow(RowOf(tree, second));
  QTest::keyClick(&tree, Qt::Key_Return);
  EXPECT_EQ(tree.directory(), second);
  // "first" is now an entry of the path, so Enter goes up, whereas Return went down.
  tree.setCurrentRow(RowOf(tree, first));
  QTest::keyClick(&tree, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(tree.directory(), first);
}

// A folder removed since the tree listed it: no move, the tree is listed
// afresh, the file list is not read again, and the change is still raised.
TEST_F(DirectoryListTest, FolderRemovedAfterListingLeavesEverythingAsItWas) {
  const std::string gone = root.AddFolder("gone");
  root.AddFolder("kept");
  root.AddFile("a.txt");
  tree.setDirectory(root.path());
  files.names();
  // The row is taken before the removal, because afterwards it must still point at the vanished
  // folder.
  const int row = RowOf(tree, gone);
  std::filesystem::remove(gone);
  log.clear();

  tree.openRow(row);
  EXPECT_EQ(log, (Strings{"tree " + root.path()}));
  EXPECT_EQ(tree.directory(), root.path());
  EXPECT_EQ(files.directory(), root.path());
  EXPECT_EQ(RowOf(tree, gone), -1);
  EXPECT_NE(RowOf(tree, root / "kept"), -1);
  EXPECT_EQ(tree.currentRow(), RowOf(tree, root.path()));
}

// A folder the tree cannot enter even for root: a file where a folder was.
TEST_F(DirectoryListTest, FolderReplacedByFileIsNotEntered) {
  tree.setDirectory(root.path());
  root.AddFile("plain");
  log.clear();
  tree.setDirectory(root / "plain");
  EXPECT_EQ(tree.directory(), root.path());
  EXPECT_EQ(log, (Strings{"tree " + root.path()}));
}

TEST_F(DirectoryListTest, FolderNamesDifferingInCaseAreDifferentFolders) {
  const std::string lower = root.AddFolder("x");
  const std::string upper = root.AddFolder("X");
  // Starting in "x" matters: a comparison ignoring case would take "X" for the current folder.
  tree.setDirectory(lower);
  log.clear();
  tree.setDirectory(upper);
  EXPECT_EQ(tree.directory(), upper);
  EXPECT_EQ(log, (Strings{"tree " + upper}));
}

}  // namespace
}  // namespace kestrova::widgets
