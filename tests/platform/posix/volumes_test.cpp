/*
 * Checks how mounted file systems are sorted out, classified, worded and looked up by path. Most
 * tests are tables of plain values passed to functions that need no real mounts, so they give the
 * same result on any machine. Volumes are built by hand with Make, and lists are compared through
 * Paths, which keeps their order. Only the last test asks the running system for its mounts, and
 * so it checks general properties and not particular volumes.
 */
#include "platform/volumes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

// The defaults give a fixed volume with neither label nor remote source, so a row spells out only
// what matters to it.
Volume Make(std::string path, VolumeKind kind = VolumeKind::Fixed, std::string label = {},
            std::string remote = {}) {
  Volume volume;
  volume.mount_path = std::move(path);
  volume.kind = kind;
  volume.label = std::move(label);
  volume.remote_source = std::move(remote);
  return volume;
}

// Keeps order and repeats, so a comparison also notices wrong sorting or a mount listed twice.
std::vector<std::string> Paths(const std::vector<Volume>& volumes) {
  std::vector<std::string> paths;
  for (const Volume& volume : volumes) paths.push_back(volume.mount_path);
  return paths;
}

struct PseudoRow {
  const char* fs_type;
  bool pseudo;
};
void PrintTo(const PseudoRow& row, std::ostream* out) {
  *out << row.fs_type;
}

// The parameter is the type string alone: device and mount path play no part in whether a file
// system is left out.
class PseudoFileSystemTest : public ::testing::TestWithParam<PseudoRow> {};

TEST_P(PseudoFileSystemTest, IsLeftOutOfTheList) {
  EXPECT_EQ(IsPseudoFileSystem(GetParam().fs_type), GetParam().pseudo);
}

// The part after "fuse." decides: fuse.portal is left out, while fuse.sshfs and bare "fuse" stay.
// An empty type also counts as a real file system.
INSTANTIATE_TEST_SUITE_P(
    Volumes, PseudoFileSystemTest,
    ::testing::ValuesIn(std::vector<PseudoRow>{
        {"tmpfs", true},       {"overlay", true},  {"squashfs", true}, {"proc", true},
        {"sysfs", true},       {"devtmpfs", true}, {"cgroup2", true},  {"ramfs", true},
        {"fuse.portal", true}, {"ext4", false},    {"btrfs", false},   {"xfs", false},
        {"vfat", false},       {"exfat", false},   {"ntfs3", false},   {"nfs4", false},
        {"fuse.sshfs", false}, {"iso9660", false}, {"fuse", false},    {"", false},
    }),
    [](const auto& row) {
      // GoogleTest rejects empty test names and names with a dot, so "fuse.portal" becomes
      // "fuse_portal" and the empty type becomes "empty". The results must also stay unique within
      // the table.
      std::string name = row.param.fs_type;
      std::replace(name.begin(), name.end(), '.', '_');
      return name.empty() ? std::string("empty") : name;
    });

struct KindRow {
  const char* name;
  const char* fs_type;
  const char* device;
  const char* mount_path;
  // Given by the caller, so a row can set it against what the mount path suggests.
  bool disk_removable;
  VolumeKind kind;
};
void PrintTo(const KindRow& row, std::ostream* out) {
  *out << row.name;
}

class VolumeKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(VolumeKindTest, FollowsTypeDeviceAndPlace) {
  const KindRow& row = GetParam();
  EXPECT_EQ(KindOfVolume(row.fs_type, row.device, row.mount_path, row.disk_removable), row.kind);
}

// The rows also fix which clue wins. UsbStick is removable through the disk flag alone, UnderMedia
// through its path alone. Cifs lies below /media yet is Network, and CdRom is on a removable disk
// yet Optical, so the type goes first. Zram holds ext4 and is known as Ram by its device. /media
// itself and /mediaserver/x stay Fixed: the path must go on below "/media/".
INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeKindTest,
    ::testing::ValuesIn(std::vector<KindRow>{
        {"RootDisk", "ext4", "/dev/nvme0n1p2", "/", false, VolumeKind::Fixed},
        {"HomeOnBtrfs", "btrfs", "/dev/sda3", "/home", false, VolumeKind::Fixed},
        {"UsbStick", "vfat", "/dev/sdb1", "/mnt/stick", true, VolumeKind::Removable},
        {"UnderMedia", "exfat", "/dev/sdc1", "/media/ann/CARD", false, VolumeKind::Removable},
        {"UnderRunMedia", "ntfs3", "/dev/sdc1", "/run/media/ann/DISK", false,
         VolumeKind::Removable},
        {"MediaItself", "ext4", "/dev/sda4", "/media", false, VolumeKind::Fixed},
        {"MediaLookalike", "ext4", "/dev/sda4", "/mediaserver/x", false, VolumeKind::Fixed},
        {"Nfs", "nfs4", "server:/export", "/srv/share", false, VolumeKind::Network},
        {"Cifs", "cifs", "//server/share", "/media/share", false, VolumeKind::Network},
        {"Sshfs", "fuse.sshfs", "ann@host:/home/ann", "/mnt/host", false, VolumeKind::Network},
        {"NinePee", "9p", "hostshare", "/mnt/host", false, VolumeKind::Network},
        {"CdRom", "iso9660", "/dev/sr0", "/media/cdrom", true, VolumeKind::Optical},
        {"Dvd", "udf", "/dev/sr0", "/mnt/dvd", true, VolumeKind::Optical},
        {"Zram", "ext4", "/dev/zram1", "/var/cache", false, VolumeKind::Ram},
        {"Ramfs", "ramfs", "none", "/mnt/ram", false, VolumeKind::Ram},
    }),
    RowName());

struct EntryTextRow {
  const char* name;
  // A whole volume, since the text draws on mount path, kind, label and remote source together.
  Volume volume;
  std::string text;
};
void PrintTo(const EntryTextRow& row, std::ostream* out) {
  *out << row.name;
}

class VolumeEntryTextTest : public ::testing::TestWithParam<EntryTextRow> {};

TEST_P(VolumeEntryTextTest, ShowsWhatTheKindCallsFor) {
  EXPECT_EQ(VolumeEntryText(GetParam().volume), GetParam().text);
}

// Fixed, Optical and Ram volumes show the label in brackets, and Fixed and Ram keep the brackets
// when it is empty. A Removable volume shows its path only, even with a label set. A Network
// volume adds its source after a space, and without a source there is no trailing space. Upper and
// lower case are kept in paths, labels and sources.
INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeEntryTextTest,
    ::testing::ValuesIn(std::vector<EntryTextRow>{
        {"FixedWithLabel", Make("/", VolumeKind::Fixed, "System"), "/ [System]"},
        {"FixedWithoutLabel", Make("/home"), "/home []"},
        {"CaseKept", Make("/Data", VolumeKind::Fixed, "Photos"), "/Data [Photos]"},
        {"ChineseLabel", Make("/data", VolumeKind::Fixed, "资料"), "/data [资料]"},
        {"Removable", Make("/media/ann/CARD", VolumeKind::Removable, "CARD"), "/media/ann/CARD"},
        {"Network", Make("/srv/share", VolumeKind::Network, "", "Server:/Export"),
         "/srv/share Server:/Export"},
        {"NetworkWithoutSource", Make("/srv/share", VolumeKind::Network), "/srv/share"},
        {"Optical", Make("/media/cdrom", VolumeKind::Optical, "DISC"), "/media/cdrom [DISC]"},
        {"Ram", Make("/var/cache", VolumeKind::Ram), "/var/cache []"},
    }),
    RowName());

struct PathRow {
  const char* name;
  const char* path;
  const char* volume;  // nullptr: none
};
void PrintTo(const PathRow& row, std::ostream* out) {
  *out << row.name;
}

class VolumeOfPathTest : public ::testing::TestWithParam<PathRow> {};

// Being a textual prefix is not enough. "/homework" starts with "/home", but the next character is
// "w" and not a slash, so it belongs to "/". For "/home/ann/doc" both "/" and "/home" fit, and the
// longer one wins.
TEST_P(VolumeOfPathTest, IsTheLongestMountOnAPartBoundary) {
  const std::vector<Volume> volumes = {Make("/"), Make("/home"), Make("/media/usb"),
                                       Make("/media/usb2")};

  const Volume* found = VolumeOfPath(volumes, GetParam().path);

  if (GetParam().volume == nullptr) {
    EXPECT_EQ(found, nullptr);
  } else {
    // Must stop the test on null, because the next check reads through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->mount_path, GetParam().volume);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeOfPathTest,
                         ::testing::ValuesIn(std::vector<PathRow>{
                             {"Root", "/", "/"},
                             {"UnderRoot", "/etc/apt", "/"},
                             {"MountItself", "/home", "/home"},
                             {"UnderMount", "/home/ann/doc", "/home"},
                             {"SamePrefixOtherFolder", "/homework", "/"},
                             {"LongerMountWins", "/media/usb2/x", "/media/usb2"},
                             {"ShorterMount", "/media/usb/x", "/media/usb"},
                             {"LookalikeName", "/media/usbx", "/"},
                             {"Relative", "home", nullptr},
                         }),
                         RowName());

// The lookup does not invent a root. Adding one is the work of FinishVolumeList.
TEST(VolumeOfPathWithoutVolumesTest, FindsNone) {
  EXPECT_EQ(VolumeOfPath({}, "/home"), nullptr);
}

// The input has neither a root nor sorted order. The added root shows "/ []", the text of a volume
// with an empty label.
TEST(FinishVolumeListTest, AddsTheRootWhenItWasLeftOut) {
  const std::vector<Volume> finished = FinishVolumeList({Make("/home"), Make("/boot")});

  EXPECT_THAT(Paths(finished), ::testing::ElementsAre("/", "/boot", "/home"));
  EXPECT_EQ(VolumeEntryText(finished.front()), "/ []");
}

TEST(FinishVolumeListTest, GivesTheRootEvenForNoVolumes) {
  EXPECT_THAT(Paths(FinishVolumeList({})), ::testing::ElementsAre("/"));
}

// Bytes decide the order, so "/Mnt" comes before "/mnt/a" because "M" (0x4d) is below "m" (0x6d).
// Of two mounts on one path the later in the input is kept: it covers the earlier one, so "over"
// stays and "under" goes. Input order therefore carries meaning and must survive until repeats are
// removed.
TEST(FinishVolumeListTest, SortsByBytesAndKeepsTheMountInSight) {
  const std::vector<Volume> finished =
      FinishVolumeList({Make("/mnt/b"), Make("/mnt/a", VolumeKind::Fixed, "under"),
                        Make("/", VolumeKind::Fixed, "root"),
                        Make("/mnt/a", VolumeKind::Fixed, "over"), Make("/Mnt")});

  EXPECT_THAT(Paths(finished), ::testing::ElementsAre("/", "/Mnt", "/mnt/a", "/mnt/b"));
  // A root that was already listed keeps its own label and is not replaced by an empty one.
  EXPECT_EQ(finished[0].label, "root");
  EXPECT_EQ(finished[2].label, "over");
}

// What holds on any machine, a container included.
TEST(MountedVolumesTest, HoldsTheRootAndIsSortedWithoutRepeats) {
  const std::vector<Volume> volumes = MountedVolumes();

  // front() on an empty vector is undefined, so the test must end here if nothing was found.
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes.front().mount_path, "/");
  const std::vector<std::string> paths = Paths(volumes);
  // Looks for a neighbouring pair where the left path is greater than or equal to the right.
  // Finding none proves strictly rising order, which covers sorting and absence of repeats in one
  // pass.
  EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end(), std::greater_equal<>()) ==
              paths.end());
  for (const std::string& path : paths) {
    struct stat st {};
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << path;
  }
  EXPECT_EQ(VolumeOfPath(volumes, "/proc/self")->mount_path, "/") << "proc is left out";
}

}  // namespace
}  // namespace kestrova::platform
