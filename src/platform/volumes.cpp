/*
 * Classifies file systems and tidies volume lists by comparing strings alone, without asking the
 * system. The type tables answer IsPseudoFileSystem and the network case of KindOfVolume.
 * FinishVolumeList leaves one entry per mount path in sorted order, while VolumeOfPath compares
 * every entry and so does not depend on that order.
 */
#include "platform/volumes.h"

#include <algorithm>
#include <span>

#include "platform/paths.h"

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

// The folder must end in "/", or "/media2/x" would count as under "/media".
bool IsUnder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder);
}

}  // namespace

bool IsPseudoFileSystem(std::string_view fs_type) {
  return IsOneOf(fs_type, kPseudoTypes);
}

// The order of the tests matters: a network mount below "/media/" stays Network and a disc there
// stays Optical, as the path is looked at late.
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
  // The extra place is for the root that may be added below.
  finished.reserve(volumes.size() + 1);
  for (Volume& volume : volumes) {
    // Sorting has made equal paths neighbours, so a look at the last entry finds each duplicate.
    if (!finished.empty() && finished.back().mount_path == volume.mount_path) {
      finished.back() = std::move(volume);
    } else {
      finished.push_back(std::move(volume));
    }
  }
  // The root of a container is often an overlay, but it is still where the files are.
  if (finished.empty() || finished.front().mount_path != "/") {
    // "/" sorts before any longer path that starts with it, so the front is the place to look for
    // it and to add it.
    Volume root;
    root.mount_path = "/";
    finished.insert(finished.begin(), std::move(root));
  }
  return finished;
}

// Null when no volume holds the path. The result points into the given span, so it must not
// outlive those elements.
const Volume* VolumeOfPath(std::span<const Volume> volumes, std::string_view path) {
  const Volume* best = nullptr;
  for (const Volume& volume : volumes) {
    const std::string_view mount = volume.mount_path;
    // "/mnt/a" holds "/mnt/a" and "/mnt/a/b" but not "/mnt/ab", as a separator must follow the
    // prefix; "/" already ends in one.
    const bool contains = path.size() >= mount.size() &&
                          SamePath(path.substr(0, mount.size()), mount) &&
                          (path.size() == mount.size() || IsSeparator(mount.back()) ||
                           IsSeparator(path[mount.size()]));
    if (contains && (best == nullptr || mount.size() > best->mount_path.size())) best = &volume;
  }
  return best;
}

}  // namespace kestrova::platform
