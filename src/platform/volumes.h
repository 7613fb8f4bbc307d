#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

enum class VolumeKind { Fixed, Removable, Network, Optical, Ram };

struct Volume {
  std::string mount_path;     // raw bytes, as the system reports it
  std::string label;          // may be empty
  std::string remote_source;  // for network mounts
  VolumeKind kind = VolumeKind::Fixed;
};

// The mounted file systems a user browses: valid, ready and not empty ones,
// without pseudo file systems, "/" always among them, sorted by mount path.
std::vector<Volume> MountedVolumes();

// Where a volume selector reads the list from: MountedVolumes, or a test's own.
using VolumeSource = std::function<std::vector<Volume>()>;

// The selector's text: "<path> [<label>]" for fixed disks (empty brackets
// without a label), the path alone for removable media, "<path> <source>" for
// network mounts.
std::string VolumeEntryText(const Volume& volume);

// The volume whose mount path is the longest prefix of an absolute path.
const Volume* VolumeOfPath(std::span<const Volume> volumes, std::string_view path);

// The parts of MountedVolumes that need no system.

// Whether a file system type is one a user does not browse: memory, kernel
// and container file systems.
bool IsPseudoFileSystem(std::string_view fs_type);

// A mount's kind from its file system type, its device, its mount path and
// whether the system marks the device's disk as removable.
VolumeKind KindOfVolume(std::string_view fs_type, std::string_view device,
                        std::string_view mount_path, bool disk_removable);

// The list as the selector shows it: one volume per mount path (the last
// mount, which hides those below it), "/" always present, sorted by mount path.
std::vector<Volume> FinishVolumeList(std::vector<Volume> volumes);

}  // namespace kestrova::platform
