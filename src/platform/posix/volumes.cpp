/*
 * Builds the list of mounted volumes from Qt's storage information and words each entry for
 * display. MountedVolumes drops what is not for browsing, gets a kind from KindOfVolume with the
 * help of the disk's removable flag, and then fills in either a remote source or a label.
 * FinishVolumeList has the last word on order and duplicates.
 */
#include "platform/volumes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QStorageInfo>
#include <QString>
#include <array>
#include <filesystem>
#include <fstream>

#include "platform/name_text.h"

namespace kestrova::platform {
namespace {

// /sys/block/<disk>/removable for the disk a block device belongs to; a
// partition's own folder lies inside its disk's.
bool DiskIsRemovable(const std::string& device) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  // Device 8:1 gives "/sys/dev/block/8:1", a link that canonical() turns into the device's real
  // folder, where the parent is meaningful.
  const std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                          std::to_string(minor(st.st_rdev));
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(sys, error);
  if (error) return false;
  if (std::filesystem::exists(folder / "partition", error)) folder = folder.parent_path();
  // Stays '0' when the file cannot be read, so an unknown disk counts as not removable.
  char flag = '0';
  std::ifstream(folder / "removable") >> flag;
  return flag == '1';
}

// The label the file system itself holds, where it will say (ext4, btrfs, xfs, f2fs).
std::string FileSystemLabel(const std::string& mount_path) {
  const int fd = open(mount_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  // The zeroed extra byte ends the text even if a label fills all FSLABEL_MAX bytes.
  std::array<char, FSLABEL_MAX + 1> label{};
  const bool read = ioctl(fd, FS_IOC_GETFSLABEL, label.data()) == 0;
  close(fd);
  return read ? std::string(label.data()) : std::string();
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() <= 0) continue;
    const std::string fs_type = storage.fileSystemType().toStdString();
    if (IsPseudoFileSystem(fs_type)) continue;
    Volume volume;
    volume.mount_path = TextToName(storage.rootPath());
    // Single files bind-mounted into containers (/etc/hosts) are no place to browse.
    if (!IsFolder(volume.mount_path)) continue;
    const std::string device = storage.device().toStdString();
    volume.kind = KindOfVolume(fs_type, device, volume.mount_path, DiskIsRemovable(device));
    if (volume.kind == VolumeKind::Network) {
      volume.remote_source = device;
    } else {
      volume.label = TextToName(storage.name());
      // Asked only when Qt has no name, as it means opening the mount folder.
      if (volume.label.empty()) volume.label = FileSystemLabel(volume.mount_path);
    }
    volumes.push_back(std::move(volume));
  }
  return FinishVolumeList(std::move(volumes));
}

std::string VolumeEntryText(const Volume& volume) {
  switch (volume.kind) {
    case VolumeKind::Removable:
      return volume.mount_path;
    case VolumeKind::Network:
      return volume.remote_source.empty() ? volume.mount_path
                                          : volume.mount_path + " " + volume.remote_source;
    case VolumeKind::Fixed:
    case VolumeKind::Optical:
    case VolumeKind::Ram:
      break;
  }
  // Label "DATA" on "/mnt/d" gives "/mnt/d [DATA]".
  return volume.mount_path + " [" + volume.label + "]";
}

}  // namespace kestrova::platform
