#pragma once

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

// The selector's text: "<path> [<label>]" for fixed disks (empty brackets
// without a label), the path alone for removable media, "<path> <source>" for
// network mounts.
std::string VolumeEntryText(const Volume& volume);

// The volume whose mount path is the longest prefix of an absolute path.
const Volume* VolumeOfPath(std::span<const Volume> volumes, std::string_view path);

}  // namespace kestrova::platform
