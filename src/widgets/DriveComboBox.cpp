/*
 * Offers the mounted volumes as combo box entries and keeps the selection and the folder tree in
 * step. A pick goes through onActivated() to the tree; the tree's changed() comes back to
 * followTree(), which notes the folder for its volume and selects the entry. Entry i stands for
 * volumes_[i], so the two are replaced together in setVolumes().
 */
#include "widgets/DriveComboBox.h"

#include <QAbstractItemView>
#include <algorithm>

#include "platform/name_text.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/Icons.h"

namespace kestrova::widgets {

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(16, 16));
  view()->setAccessibleName(QStringLiteral("驱动器列表"));
  // activated is raised by the user's picks only, so setCurrentIndex() in followTree() does not
  // come back as a pick.
  connect(this, &QComboBox::activated, this, &DriveComboBox::onActivated);
}

void DriveComboBox::setDirList(DirectoryListBox* dir_list) {
  // Without this, the former tree would go on calling followTree() with each of its changes.
  if (dir_list_ != nullptr) disconnect(dir_list_, nullptr, this, nullptr);
  dir_list_ = dir_list;
  if (dir_list_ == nullptr) return;
  connect(dir_list_, &DirectoryListBox::changed, this, &DriveComboBox::followTree);
  followTree();
}

void DriveComboBox::setVolumeSource(platform::VolumeSource source) {
  source_ = std::move(source);
}

void DriveComboBox::setVolumes(std::vector<platform::Volume> volumes) {
  std::string gone_mount;
  if (dir_list_ != nullptr) {
    const platform::Volume* shown = platform::VolumeOfPath(volumes_, dir_list_->directory());
    // A tree folder that lies on none of the old volumes counts as still there, since no volume
    // was lost under it.
    const bool still_there =
        shown == nullptr || std::ranges::any_of(volumes, [&](const platform::Volume& volume) {
          return volume.mount_path == shown->mount_path;
        });
    // Copied, because shown points into volumes_, which is replaced next.
    if (!still_there) gone_mount = shown->mount_path;
  }
  volumes_ = std::move(volumes);
  clear();
  for (const platform::Volume& volume : volumes_) {
    addItem(VolumeIcon(volume.kind), platform::NameToText(platform::VolumeEntryText(volume)));
  }
  if (gone_mount.empty()) {
    // clear() dropped the selection, so the entry of the tree's volume is selected again.
    followTree();
    return;
  }
  // A volume mounted there later starts again at its mount path.
  last_folder_.erase(gone_mount);
  // gone_mount is filled only when a tree is linked, so dir_list_ is not null here.
  dir_list_->setDirectory(volumes_.empty() ? std::string("/") : volumes_.front().mount_path);
}

std::string DriveComboBox::folderOnVolume(const std::string& mount_path) const {
  const auto it = last_folder_.find(mount_path);
  return it != last_folder_.end() ? it->second : mount_path;
}

void DriveComboBox::showEvent(QShowEvent* event) {
  if (volumes_.empty() && source_) setVolumes(source_());
  QComboBox::showEvent(event);
}

void DriveComboBox::showPopup() {
  // Read before the list opens, so that it opens with the fresh entries.
  if (source_) setVolumes(source_());
  popup_shown_ = true;
  QComboBox::showPopup();
}

void DriveComboBox::hidePopup() {
  QComboBox::hidePopup();
  popup_shown_ = false;
}

void DriveComboBox::onActivated(int index) {
  if (dir_list_ == nullptr || index < 0 || index >= int(volumes_.size())) return;
  // A pick the tree cannot follow leaves the picked entry showing.
  picking_ = true;
  // The folder is passed as a copy: followTree() writes to last_folder_ while this call runs.
  dir_list_->setDirectory(folderOnVolume(volumes_[std::size_t(index)].mount_path));
  picking_ = false;
}

void DriveComboBox::followTree() {
  if (dir_list_ == nullptr || dir_list_->directory().empty()) return;
  const std::string& folder = dir_list_->directory();
  const platform::Volume* volume = platform::VolumeOfPath(volumes_, folder);
  if (volume == nullptr) return;
  last_folder_[volume->mount_path] = folder;
  // The position in volumes_ is the entry's index. During a pick the folder is noted but the
  // selection stays.
  if (!picking_) setCurrentIndex(int(volume - volumes_.data()));
}

}  // namespace kestrova::widgets
