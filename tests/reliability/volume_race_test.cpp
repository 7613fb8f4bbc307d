// Another process of the same user renaming files of its own onto the run's
// new names, on the volume that tests/platform/on-volume.sh mounted (TMPDIR):
// the moment our rename over the placeholder can replace such a file, where
// the volume has neither a no-replace rename nor hard links, is the known
// limit, and its figure is printed. KESTROVA_VOLUME_RACE_FILES (100) sets the
// number of files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "other_process.h"
#include "platform/listed_folder.h"
#include "platform/renamer.h"
#include "support/temp_folder.h"

namespace kestrova {
namespace {

using testing::TempFolder;

const engine::RunRequest kRequest{
    .extension = "txt", .identifier = "A-", .width = "3", .start = "0"};

std::string Numbered(const char* prefix, int i, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03d.%s", prefix, i, extension);
  return name;
}

int Files() {
  const char* given = std::getenv("KESTROVA_VOLUME_RACE_FILES");
  return given != nullptr && *given != '\0' ? std::atoi(given) : 100;
}

// Whether the renamer must take its last resort here: no no-replace rename
// and no hard links, as the volume tells a file of our own.
bool OnlyTheLastResort(const TempFolder& folder) {
  const std::string a = folder.AddFile("probe-a"), b = folder / "probe-b", c = folder / "probe-c";
  bool last_resort = false;
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
    unlink(b.c_str());
  } else if (link(a.c_str(), c.c_str()) == 0) {
    unlink(c.c_str());
  } else {
    last_resort = true;
  }
  unlink(a.c_str());
  return last_resort;
}

// Another process that waits for each new name in turn and, when it finds
// it an empty file (the run's placeholder), renames a file of its own onto it
// at once: a program that takes an empty file for a free name. It writes the
// number of each name it renamed onto to `log`, and stops when told.
class PlaceholderTaker : public testing::OtherProcess {
 public:
  PlaceholderTaker(const std::string& folder, int files, int log)
      : OtherProcess([&](Signals& signals) {
          signals.Begun();
          for (int i = 0; i < files; ++i) {
            const std::string target = folder + "/" + Numbered("A-", i, "txt");
            for (;;) {
              if (signals.StopAsked()) return;
              struct stat seen {};
              if (lstat(target.c_str(), &seen) != 0) continue;
              if (seen.st_size == 0 &&
                  rename((folder + "/" + Numbered("r-", i, "dat")).c_str(), target.c_str()) == 0) {
                const std::string line = std::to_string(i) + "\n";
                (void)!write(log, line.data(), line.size());
              }
              break;
            }
          }
        }) {}
};

TEST(RaceOnAVolume, AnotherProcessRenamingOntoTheNewNames) {
  const int files = Files();
  TempFolder folder;
  const bool last_resort = OnlyTheLastResort(folder);
  std::vector<std::string> selected;
  for (int i = 0; i < files; ++i) {
    selected.push_back(Numbered("f", i, "txt"));
    folder.AddFile(selected.back(), "original " + std::to_string(i));
    folder.AddFile(Numbered("r-", i, "dat"), "racer " + std::to_string(i));
  }
  FILE* log = tmpfile();  // off the volume under test when TMPDIR is not /tmp
  ASSERT_NE(log, nullptr);

  const auto renamer = platform::MakeNoReplaceRenamer(platform::ListedFolder::Open(folder.path()));
  engine::ProgressRule bar;
  PlaceholderTaker taker(folder.path(), files, fileno(log));
  ASSERT_TRUE(taker.started());
  const engine::RunOutcome outcome = engine::RunRename(selected, kRequest, bar, *renamer);
  taker.Stop();

  std::set<int> attempts;
  rewind(log);
  for (int i; std::fscanf(log, "%d", &i) == 1;) attempts.insert(i);
  std::fclose(log);
  std::set<std::string> failed;
  for (const engine::FailedRename& f : outcome.failures) {
    failed.insert(f.old_name);
    EXPECT_EQ(f.result.error, engine::FileError::TargetExists) << f.old_name;
  }
  std::multiset<std::string> contents;
  int leftovers = 0;
  for (const auto& [name, content] : folder.Snapshot()) {
    contents.insert(content);
    if (content == "file:") ++leftovers;
  }
  int racer_replaced = 0, ours_replaced = 0, unreported = 0;
  for (const int i : attempts)
    racer_replaced += contents.count("file:racer " + std::to_string(i)) == 0;
  for (int i = 0; i < files; ++i) {
    ours_replaced += contents.count("file:original " + std::to_string(i)) == 0;
    if (folder.Has(selected[i]) && !failed.contains(selected[i])) ++unreported;
  }
  std::cout << "  " << (last_resort ? "placeholder way" : "no placeholder") << ": " << files
            << " files, the other process renamed onto " << attempts.size()
            << " placeholders; its files replaced by our rename: " << racer_replaced << " of "
            << attempts.size() << "; our files replaced by its rename: " << ours_replaced
            << "; failures reported: " << failed.size() << "\n";
  EXPECT_EQ(unreported, 0) << "a file that kept its old name was not reported";
  EXPECT_EQ(leftovers, 0) << "a placeholder was left behind";
  if (!last_resort) {
    // No placeholder is ever made, so there is nothing the other process can take for free.
    EXPECT_EQ(attempts.size(), 0u);
    EXPECT_EQ(racer_replaced, 0);
    EXPECT_EQ(ours_replaced, 0);
  }
}

}  // namespace
}  // namespace kestrova
