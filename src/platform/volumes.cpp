#include "platform/volumes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QStorageInfo>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <span>

namespace kestrova::platform {
namespace {

constexpr std::string_view kPseudoTypes[] = {
    "autofs",  "binfmt_misc", "bpf",        "cgroup",          "cgroup2",     "configfs",
    "debugfs", "devpts",      "devtmpfs",   "efivarfs",        "fusectl",     "hugetlbfs",
    "mqueue",  "nfsd",        "nsfs",       "overlay",         "proc",        "pstore",
    "ramfs",   "rootfs",      "rpc_pipefs", "securityfs",      "selinuxfs",   "squashfs",
    "sysfs",   "tmpfs",       "tracefs",    "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
};

constexpr std::string_view kNetworkTypes[] = {
    "nfs",  "nfs4",       "cifs",      "smb3",      "smbfs",          "9p",     "afs",
    "ceph", "fuse.sshfs", "fuse.ceph", "glusterfs", "fuse.glusterfs", "lustre", "davfs",
};

bool IsOneOf(std::string_view value, std::span<const std::string_view> set) {
  return std::ranges::find(set, value) != set.end();
}

std::string Bytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

bool IsUnder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder);
}

// /sys/block/<disk>/removable for the disk a block device belongs to; a
// partition's own folder lies inside its disk's.
bool DiskIsRemovable(const std::string& device) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                          std::to_string(minor(st.st_rdev));
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(sys, error);
  if (error) return false;
  if (std::filesystem::exists(folder / "partition", error)) folder = folder.parent_path();
  char flag = '0';
  std::ifstream(folder / "removable") >> flag;
  return flag == '1';
}

// The label the file system itself holds, where it will say (ext4, btrfs, xfs, f2fs).
std::string FileSystemLabel(const std::string& mount_path) {
  const int fd = open(mount_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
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

bool IsPseudoFileSystem(std::string_view fs_type) {
  return IsOneOf(fs_type, kPseudoTypes);
}

VolumeKind KindOfVolume(std::string_view fs_type, std::string_view device,
                        std::string_view mount_path, bool disk_removable) {
  if (IsOneOf(fs_type, kNetworkTypes)) return VolumeKind::Network;
  if (fs_type == "iso9660" || fs_type == "udf") return VolumeKind::Optical;
  if (fs_type == "ramfs" || device.starts_with("/dev/zram")) return VolumeKind::Ram;
  if (disk_removable || IsUnder(mount_path, "/media/") || IsUnder(mount_path, "/run/media/")) {
    return VolumeKind::Removable;
  }
  return VolumeKind::Fixed;
}

std::vector<Volume> FinishVolumeList(std::vector<Volume> volumes) {
  // A stable sort keeps mounts of one path in mount order, so the last is the one in sight.
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const Volume& a, const Volume& b) { return a.mount_path < b.mount_path; });
  std::vector<Volume> finished;
  finished.reserve(volumes.size() + 1);
  for (Volume& volume : volumes) {
    if (!finished.empty() && finished.back().mount_path == volume.mount_path) {
      finished.back() = std::move(volume);
    } else {
      finished.push_back(std::move(volume));
    }
  }
  // The root of a container is often an overlay, but it is still where the files are.
  if (finished.empty() || finished.front().mount_path != "/") {
    Volume root;
    root.mount_path = "/";
    finished.insert(finished.begin(), std::move(root));
  }
  return finished;
}

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() <= 0) continue;
    const std::string fs_type = storage.fileSystemType().toStdString();
    if (IsPseudoFileSystem(fs_type)) continue;
    Volume volume;
    volume.mount_path = Bytes(storage.rootPath());
    // Single files bind-mounted into containers (/etc/hosts) are no place to browse.
    if (!IsFolder(volume.mount_path)) continue;
    const std::string device = storage.device().toStdString();
    volume.kind = KindOfVolume(fs_type, device, volume.mount_path, DiskIsRemovable(device));
    if (volume.kind == VolumeKind::Network) {
      volume.remote_source = device;
    } else {
      volume.label = Bytes(storage.name());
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
  return volume.mount_path + " [" + volume.label + "]";
}

const Volume* VolumeOfPath(std::span<const Volume> volumes, std::string_view path) {
  const Volume* best = nullptr;
  for (const Volume& volume : volumes) {
    const std::string_view mount = volume.mount_path;
    const bool contains =
        path.starts_with(mount) &&
        (path.size() == mount.size() || mount.ends_with('/') || path[mount.size()] == '/');
    if (contains && (best == nullptr || mount.size() > best->mount_path.size())) best = &volume;
  }
  return best;
}

}  // namespace kestrova::platform
