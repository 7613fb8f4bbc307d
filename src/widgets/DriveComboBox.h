#pragma once

#include <QComboBox>
#include <map>
#include <string>
#include <vector>

#include "platform/volumes.h"

namespace kestrova::widgets {

class DirectoryListBox;

// The volume selector: one entry per mounted volume, with a picture of its
// kind. Picking one moves the linked folder tree to the last folder it showed
// on that volume during this run (at first the mount path). When the tree
// moves onto another volume by itself, the selector shows that volume; after a
// pick that the tree could not follow, it keeps showing the picked one.
class DriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveComboBox(QWidget* parent = nullptr);

  void setDirList(DirectoryListBox* dir_list);
  // Where the selector reads the volumes from: the system's mounts unless a
  // test gives another source.
  void setVolumeSource(platform::VolumeSource source);
  // Replaces the entries; the selector reads its source itself when it is
  // first shown with none, and again each time its list opens, so mounts that
  // came or went meanwhile appear or vanish. When the volume of the tree's
  // folder is no longer among them, the tree goes to the first volume ("/").
  void setVolumes(std::vector<platform::Volume> volumes);
  const std::vector<platform::Volume>& volumes() const { return volumes_; }

  // The folder a pick of the volume mounted at `mount_path` moves the tree to.
  std::string folderOnVolume(const std::string& mount_path) const;

  // Whether the entry list is open (Esc then closes it and does nothing else).
  bool isPopupShown() const { return popup_shown_; }

  void showPopup() override;
  void hidePopup() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onActivated(int index);
  void followTree();

  DirectoryListBox* dir_list_ = nullptr;
  platform::VolumeSource source_ = platform::MountedVolumes;
  std::vector<platform::Volume> volumes_;
  std::map<std::string, std::string> last_folder_;  // mount path -> folder
  bool popup_shown_ = false;
  bool picking_ = false;
};

}  // namespace kestrova::widgets
