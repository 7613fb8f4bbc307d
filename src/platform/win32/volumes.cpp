#include "platform/volumes.h"

#include <windows.h>
#include <winnetwk.h>

#include <array>
#include <cwctype>

#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace {

VolumeKind KindOfDrive(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:
      return VolumeKind::Removable;
    case DRIVE_REMOTE:
      return VolumeKind::Network;
    case DRIVE_CDROM:
      return VolumeKind::Optical;
    case DRIVE_RAMDISK:
      return VolumeKind::Ram;
    default:
      return VolumeKind::Fixed;
  }
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = wchar_t(std::towlower(c));
  return text;
}

// Empty when the volume cannot be read now (no medium in the drive).
std::wstring VolumeLabel(const wchar_t* root) {
  std::array<wchar_t, MAX_PATH + 1> label{};
  if (!GetVolumeInformationW(root, label.data(), DWORD(label.size()), nullptr, nullptr, nullptr,
                             nullptr, 0)) {
    return {};
  }
  return label.data();
}

// The share a network drive is connected to ("\\server\share").
std::wstring RemoteName(const wchar_t* root) {
  const wchar_t local[] = {root[0], L':', L'\0'};
  std::array<wchar_t, 1024> remote{};
  DWORD length = DWORD(remote.size());
  if (WNetGetConnectionW(local, remote.data(), &length) != NO_ERROR) return {};
  return remote.data();
}

}  // namespace

// Every drive letter in use, in letter order. A drive without a medium is
// listed too, as Windows lists it; its label then stays empty.
std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  std::array<wchar_t, 26 * 4 + 1> roots{};
  const DWORD length = GetLogicalDriveStringsW(DWORD(roots.size()), roots.data());
  if (length == 0 || length > roots.size()) return volumes;
  // No "insert a disk" box for an empty drive while the labels are read.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (const wchar_t* root = roots.data(); *root != L'\0'; root += wcslen(root) + 1) {
    Volume volume;
    volume.mount_path = win32::Narrow(root);
    volume.kind = KindOfDrive(GetDriveTypeW(root));
    switch (volume.kind) {
      case VolumeKind::Fixed:
      case VolumeKind::Optical:
      case VolumeKind::Ram:
        volume.label = win32::Narrow(Lower(VolumeLabel(root)));
        break;
      case VolumeKind::Network:
        volume.remote_source = win32::Narrow(Lower(RemoteName(root)));
        break;
      case VolumeKind::Removable:
        break;
    }
    volumes.push_back(std::move(volume));
  }
  SetErrorMode(old_mode);
  return volumes;
}

// "c: [label]" for fixed, CD-ROM and RAM drives (empty brackets when the
// label cannot be read), "c: \\server\share" for network drives, "c:" for
// removable ones: the letter in lower case and its colon first.
std::string VolumeEntryText(const Volume& volume) {
  std::string drive = volume.mount_path.substr(0, 2);
  if (!drive.empty() && drive[0] >= 'A' && drive[0] <= 'Z') drive[0] = char(drive[0] - 'A' + 'a');
  switch (volume.kind) {
    case VolumeKind::Removable:
      return drive;
    case VolumeKind::Network:
      return volume.remote_source.empty() ? drive : drive + " " + volume.remote_source;
    case VolumeKind::Fixed:
    case VolumeKind::Optical:
    case VolumeKind::Ram:
      break;
  }
  return drive + " [" + volume.label + "]";
}

}  // namespace kestrova::platform
