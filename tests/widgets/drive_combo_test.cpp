/*
 * Tests a DriveComboBox and the DirectoryListBox handed to it by setDirList, which steer each
 * other. Picking a volume sends the tree to the folder last shown there, or to the mount path at
 * first, and a tree move selects the volume that holds the new folder. Volumes come from
 * setVolumes or from a source read again when the list opens. The mounted stick is an ordinary
 * temporary folder, so tests mount and unmount it by changing a vector.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Icons.h"

namespace kestrova::widgets {
namespace {

using kestrova::testing::TempFolder;
using platform::Volume;
using platform::VolumeKind;

// Two volumes: the root file system and one mounted on a temporary folder.
class DriveComboTest : public ::testing::Test {
 protected:
  // stick is initialised from root, so root must stay declared above it.
  DriveComboTest() : stick(root.AddFolder("stick")) {
    root.AddFolder("stick/photos");
    root.AddFolder("home");
    drives.setDirList(&tree);
  }

  // An extra mount becomes index 2. The temporary paths also lie under "/", so the selector has to
  // prefer the deeper mount: stick + "/photos" belongs to index 1, not 0.
  void SetVolumes(const std::string& extra_mount = {}) {
    std::vector<Volume> volumes{{"/", "system", "", VolumeKind::Fixed},
                                {stick, "", "", VolumeKind::Removable}};
    if (!extra_mount.empty()) volumes.push_back({extra_mount, "", "", VolumeKind::Fixed});
    drives.setVolumes(std::move(volumes));
  }

  // What a pick from the open list does.
  void Pick(int index) {
    // setCurrentIndex does not emit activated, which Qt keeps for the user's choice, so it is
    // emitted by hand once the index has changed.
    drives.setCurrentIndex(index);
    emit drives.activated(index);
  }

  TempFolder root;
  const std::string stick;
  DirectoryListBox tree;
  DriveComboBox drives;
};

TEST_F(DriveComboTest, ShowsOneEntryPerVolumeWithPictureOfItsKind) {
  SetVolumes();
  ASSERT_EQ(drives.count(), 2);
  EXPECT_EQ(drives.itemText(0), "/ [system]");
  EXPECT_EQ(drives.itemText(1), QString::fromStdString(stick));
  // QIcon has no equality operator. Equal cache keys mean that both share one picture, so
  // VolumeIcon must hand out the same icon for a kind each time.
  EXPECT_EQ(drives.itemIcon(0).cacheKey(), VolumeIcon(VolumeKind::Fixed).cacheKey());
  EXPECT_EQ(drives.itemIcon(1).cacheKey(), VolumeIcon(VolumeKind::Removable).cacheKey());
}

TEST_F(DriveComboTest, ShowsTheVolumeOfTheTreesFolder) {
  tree.setDirectory(root / "home");
  SetVolumes();
  EXPECT_EQ(drives.currentIndex(), 0);
}

TEST_F(DriveComboTest, PickGoesToMountPathAtFirstThenToLastFolderShownThere) {
  tree.setDirectory(root / "home");
  SetVolumes();
  Pick(1);
  EXPECT_EQ(tree.directory(), stick);
  // A move made in the tree, not by a pick, must also renew the folder kept for that volume.
  tree.setDirectory(stick + "/photos");
  Pick(0);
  EXPECT_EQ(tree.directory(), root / "home");  // the start-up folder of that volume
  Pick(1);
  EXPECT_EQ(tree.directory(), stick + "/photos");
}

TEST_F(DriveComboTest, TreeMovingOntoAnotherVolumeShowsItWithoutAPick) {
  tree.setDirectory(root / "home");
  SetVolumes();
  QSignalSpy activated(&drives, &QComboBox::activated);
  tree.setDirectory(stick + "/photos");
  EXPECT_EQ(drives.currentIndex(), 1);
  EXPECT_EQ(activated.count(), 0);
  EXPECT_EQ(drives.folderOnVolume(stick), stick + "/photos");
}

TEST_F(DriveComboTest, FailedPickKeepsPickedEntryAndTreeWhereItWas) {
  const std::string gone = root.AddFolder("gone");
  tree.setDirectory(root / "home");
  SetVolumes(gone);
  std::filesystem::remove(gone);  // like a medium taken out
  QSignalSpy changed(&tree, &DirectoryListBox::changed);
  // Index 2 is the removed folder. The tree signals once although it stays in home, and that
  // signal must not pull the selection back to index 0.
  Pick(2);
  EXPECT_EQ(tree.directory(), root / "home");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(drives.currentIndex(), 2);
}

TEST_F(DriveComboTest, ReportsWhetherItsListIsOpen) {
  SetVolumes();
  drives.show();
  EXPECT_FALSE(drives.isPopupShown());
  drives.showPopup();
  EXPECT_TRUE(drives.isPopupShown());
  drives.hidePopup();
  EXPECT_FALSE(drives.isPopupShown());
}

TEST_F(DriveComboTest, ReadsTheSystemsVolumesWhenFirstShownWithoutAny) {
  tree.setDirectory(root / "home");
  drives.show();
  ASSERT_FALSE(drives.volumes().empty());
  EXPECT_EQ(drives.count(), int(drives.volumes().size()));
  EXPECT_GE(drives.currentIndex(), 0);
}

// Mounts that come and go while the program runs, through the selector's
// volume source: each opening of the list reads the source again.
class DriveComboMountTest : public DriveComboTest {
 protected:
  DriveComboMountTest() {
    // The lambda reads mounted at each call, so a later push_back or pop_back shows up at the next
    // opening.
    drives.setVolumeSource([this] { return mounted; });
    tree.setDirectory(root / "home");
    drives.setVolumes(mounted);
  }

  void OpenList() {
    // Closing first makes showPopup a fresh opening even if the list was left open.
    drives.hidePopup();
    drives.showPopup();
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (int i = 0; i < drives.count(); ++i) texts.push_back(drives.itemText(i).toStdString());
    return texts;
  }

  std::vector<Volume> mounted{{"/", "system", "", VolumeKind::Fixed}};
};

TEST_F(DriveComboMountTest, AMountAppearsAndVanishesWhenTheListOpensAgain) {
  drives.show();
  OpenList();
  EXPECT_EQ(Entries(), std::vector<std::string>{"/ [system]"});

  mounted.push_back({stick, "", "", VolumeKind::Removable});
  EXPECT_EQ(drives.count(), 1) << "read again only when the list opens";
  OpenList();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/ [system]", stick}));
  Pick(1);
  EXPECT_EQ(tree.directory(), stick);

  // Taken out while the tree is elsewhere: the tree stays.
  Pick(0);
  mounted.pop_back();
  OpenList();
  EXPECT_EQ(Entries(), std::vector<std::string>{"/ [system]"});
  EXPECT_EQ(tree.directory(), root / "home");
  EXPECT_EQ(drives.currentIndex(), 0);
}

TEST_F(DriveComboMountTest, TheTreeShowsTheRootWhenItsVolumeHasGone) {
  mounted.push_back({stick, "", "", VolumeKind::Removable});
  OpenList();
  tree.setDirectory(stick + "/photos");
  ASSERT_EQ(drives.currentIndex(), 1);
  QSignalSpy changed(&tree, &DirectoryListBox::changed);

  mounted.pop_back();
  OpenList();
  // The tree goes to "/" itself, not to home, the last folder shown on that volume.
  EXPECT_EQ(tree.directory(), "/");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(drives.currentIndex(), 0);

  // Mounted again, it starts over at its mount path, not at the folder left behind.
  mounted.push_back({stick, "", "", VolumeKind::Removable});
  OpenList();
  Pick(1);
  EXPECT_EQ(tree.directory(), stick);
}

}  // namespace
}  // namespace kestrova::widgets
