/*
 * Reads the machine's real drive list with MountedVolumes and checks a fixed C: drive, root paths
 * in letter order and labels in lower case. Under Wine it also expects Z:.
 */
#include "platform/volumes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace kestrova::platform {
namespace {

// ntdll is loaded in every Windows process, and only Wine's copy exports wine_get_version.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Points into the caller's vector, so it is valid only while that vector lives unchanged; null
// when no drive has that root.
const Volume* Drive(const std::vector<Volume>& volumes, const std::string& root) {
  const auto it = std::ranges::find(volumes, root, &Volume::mount_path);
  return it == volumes.end() ? nullptr : &*it;
}

// Wine gives every prefix a C: drive and the Linux root as Z:.
TEST(Win32VolumesTest, TheDriveListHoldsTheSystemDrive) {
  const std::vector<Volume> volumes = MountedVolumes();

  const Volume* c = Drive(volumes, "C:\\");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, VolumeKind::Fixed);
  EXPECT_TRUE(VolumeEntryText(*c).starts_with("c: [")) << VolumeEntryText(*c);
  if (UnderWine()) {
    const Volume* z = Drive(volumes, "Z:\\");
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(VolumeEntryText(*z).starts_with("z:")) << VolumeEntryText(*z);
  }
  // In letter order, each once, each a drive root.
  EXPECT_TRUE(std::ranges::is_sorted(volumes, {}, &Volume::mount_path));
  for (const Volume& volume : volumes) {
    EXPECT_EQ(volume.mount_path.size(), 3u);
    EXPECT_EQ(volume.mount_path.substr(1), ":\\");
    // Only ASCII capitals are folded, 'A' (65) to 'a' (97); the other bytes of a label stay as
    // they are.
    EXPECT_EQ(volume.label, [&] {
      std::string lower = volume.label;
      std::ranges::transform(lower, lower.begin(),
                             [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; });
      return lower;
    }()) << "labels are shown in lower case";
  }
}

}  // namespace
}  // namespace kestrova::platform
