#pragma once

// What the undo tests share: a folder and a journal folder of their own under
// a temporary folder, runs made over the folder as the window makes them, and
// the program's --undo run as a user would.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/journal.h"
#include "platform/listed_folder.h"
#include "platform/renamer.h"
#include "support/stopping_renamer.h"
#include "support/temp_folder.h"

namespace kestrova {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using kestrova::testing::CutShort;
using kestrova::testing::Snapshot;
using kestrova::testing::StoppingRenamer;
using kestrova::testing::TempFolder;

// The texts of every run here: A-0000000.txt, A-0000001.txt, ...
inline const engine::RunRequest kRequest{
    .extension = "txt", .identifier = "A-", .width = "7", .start = "0"};

class Undo : public ::testing::Test {
 protected:
  void SetUp() override { UseFoldersIn(fs::temp_directory_path()); }
  // The test's folder and its journals' state folder, afresh under `base`.
  void UseFoldersIn(const fs::path& base) {
    root_.emplace(base.string());
    folder_ = root_->AddFolder("folder");
    state_ = *root_ / "state";
    setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }

  void AddFiles(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "photo " + std::to_string(i) + ".txt";
      std::ofstream(folder_ / name) << name;
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : Snapshot(folder_)) names.push_back(name);
    return names;
  }

  // One run over the folder's files, as the window makes it; stop_after
  // cuts it short.
  engine::RunOutcome RunOnFolder(std::optional<std::size_t> stop_after = {},
                                 const engine::RunRequest& request = kRequest) {
    const auto listed = platform::ListedFolder::Open(folder_.string());
    std::unique_ptr<engine::FolderRenamer> renamer = platform::MakeNoReplaceRenamer(listed);
    if (stop_after) renamer = std::make_unique<StoppingRenamer>(std::move(renamer), *stop_after);
    const auto journal = platform::MakeRunJournal(listed);
    engine::ProgressRule progress;
    const std::vector<std::string> names = Names();
    if (!stop_after) return engine::RunRename(names, request, progress, *renamer, journal.get());
    // In a process of its own, which is gone afterwards, as a killed one is.
    const pid_t child = fork();
    if (child == 0) {
      try {
        engine::RunRename(names, request, progress, *renamer, journal.get());
      } catch (const CutShort&) {
      }
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    return {};
  }

  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> files;
    if (fs::exists(state_ / "kestrova"))
      for (const auto& entry : fs::directory_iterator(state_ / "kestrova"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::optional<TempFolder> root_;
  fs::path folder_, state_;
};

struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult Kestrova(const std::string& arguments, const std::string& in = "/") {
  CommandResult result;
  const std::string command = "cd '" + in +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(KESTROVA_PROGRAM) + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe))
    result.output.append(buffer, got);
  result.status = WEXITSTATUS(pclose(pipe));
  return result;
}

}  // namespace kestrova
