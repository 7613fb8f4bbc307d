/*
 * Pins down the textual form of Windows paths: backslashes only, and a closing separator at a
 * drive or share root but nowhere else. Normalising, joining, splitting into steps and finding the
 * program's folder share that form, so the result of one can serve as input to another. The last
 * tests match a path to its drive and spell out the drive entries.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_path.h"
#include "platform/volumes.h"

namespace kestrova::platform {
namespace {

TEST(WindowsPathsTest, FoldersKeepTheirSeparatorAtARootOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\Tools\\", "C:\\Tools"},
      {"C:/Tools/new", "C:\\Tools\\new"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\photos\\", "\\\\server\\share\\photos"},
  };
  for (const auto& [given, normal] : cases) EXPECT_EQ(NormalisedFolder(given), normal) << given;
}

TEST(WindowsPathsTest, NamesJoinWithoutADoubledSeparator) {
  // The root brings its own separator, so none is added; C:\Tools has none and gets one.
  EXPECT_EQ(JoinPath("C:\\", "a.txt"), "C:\\a.txt");
  EXPECT_EQ(JoinPath("C:\\Tools", "a.txt"), "C:\\Tools\\a.txt");
  EXPECT_EQ(JoinPath("\\\\server\\share\\", "a.txt"), "\\\\server\\share\\a.txt");
}

TEST(WindowsPathsTest, TheTreeShowsThePathFromTheRootDown) {
  using Steps = std::vector<std::pair<std::string, std::string>>;
  const auto steps = [](const std::string& folder) {
    Steps out;
    // Flattened to pairs of path and name, which compare and print without help from FolderStep.
    for (const FolderStep& step : StepsFromRoot(folder)) out.emplace_back(step.path, step.name);
    return out;
  };
  EXPECT_EQ(steps("C:\\"), (Steps{{"C:\\", "C:\\"}}));
  EXPECT_EQ(steps("C:\\a\\b"), (Steps{{"C:\\", "C:\\"}, {"C:\\a", "a"}, {"C:\\a\\b", "b"}}));
  // Server and share together form the root, so \\srv alone is no step.
  EXPECT_EQ(steps("\\\\srv\\share\\x"),
            (Steps{{"\\\\srv\\share\\", "\\\\srv\\share\\"}, {"\\\\srv\\share\\x", "x"}}));
}

TEST(WindowsPathsTest, LetterCaseDoesNotTellPathsApart) {
  EXPECT_TRUE(SamePath("C:\\Tools", "c:\\tools"));
  EXPECT_FALSE(SamePath("C:\\Tools", "C:\\Tool"));
}

TEST(WindowsPathsTest, TheProgramFolderKeepsTheSeparatorOnlyAtARoot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Tools\\kestrova.exe", "C:\\Tools"},
      {"C:\\kestrova.exe", "C:\\"},
      {"C:/Program Files/Kestrova/kestrova.exe", "C:\\Program Files\\Kestrova"},
      {"\\\\server\\share\\kestrova.exe", "\\\\server\\share\\"},
      {"\\\\server\\share\\tools\\kestrova.exe", "\\\\server\\share\\tools"},
  };
  for (const auto& [file, folder] : cases) EXPECT_EQ(FolderOfProgramFile(file), folder) << file;
}

TEST(WindowsPathsTest, AFolderBelongsToItsDriveWhateverTheLetterCase) {
  const std::vector<Volume> drives = {{"C:\\", "", "", VolumeKind::Fixed},
                                      {"D:\\", "", "", VolumeKind::Optical}};
  // The result points into the vector passed in, so addresses are compared and the vector has to
  // outlive it.
  EXPECT_EQ(VolumeOfPath(drives, "c:\\photos"), &drives[0]);
  EXPECT_EQ(VolumeOfPath(drives, "D:\\"), &drives[1]);
  EXPECT_EQ(VolumeOfPath(drives, "E:\\x"), nullptr);
}

TEST(WindowsPathsTest, DriveEntriesReadAsTheSelectorShowsThem) {
  EXPECT_EQ(VolumeEntryText({"C:\\", "system", "", VolumeKind::Fixed}), "c: [system]");
  // An optical drive without a label keeps empty brackets, a removable one shows its letter alone,
  // and a network drive shows its share in place of a label.
  EXPECT_EQ(VolumeEntryText({"D:\\", "", "", VolumeKind::Optical}), "d: []");
  EXPECT_EQ(VolumeEntryText({"R:\\", "ram", "", VolumeKind::Ram}), "r: [ram]");
  EXPECT_EQ(VolumeEntryText({"A:\\", "", "", VolumeKind::Removable}), "a:");
  EXPECT_EQ(VolumeEntryText({"N:\\", "", "\\\\server\\share", VolumeKind::Network}),
            "n: \\\\server\\share");
}

}  // namespace
}  // namespace kestrova::platform
