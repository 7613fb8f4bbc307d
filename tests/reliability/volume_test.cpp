// Runs and their undo where photos are renamed: on a volume that ignores
// letter case (a FAT or exFAT card or stick, ext4 with casefold) as on any
// other. The run goes through the system's renamer and the journal on disk as
// the window makes it; the undo through what Ctrl+Z offers and through the
// program's --undo. tests/platform/on-volume.sh mounts the volume and points
// TMPDIR into it; the journals stay in XDG_STATE_HOME, on the local disk,
// since a FAT volume keeps no permissions for the journal folder to have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "engine/selection.h"
#include "platform/collation.h"
#include "platform/journal.h"
#include "platform/listed_folder.h"
#include "platform/listing.h"
#include "platform/renamer.h"
#include "support/name_listing.h"
#include "support/stopping_renamer.h"
#include "support/temp_folder.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using platform::UndoOffer;
using testing::CutShort;
using testing::Snapshot;
using testing::StoppingRenamer;
using testing::TempFolder;

constexpr std::string_view kRepeatedNamesMessage = "新文件名有重复 ! 不能更名 ! 请增大序号宽度 ！";

// The journals' folder given to the whole run, read before any test sets its own.
const std::string& StateBase() {
  static const std::string base = [] {
    const char* given = std::getenv("XDG_STATE_HOME");
    const std::string folder = given != nullptr && *given != '\0'
                                   ? std::string(given)
                                   : fs::temp_directory_path().string();
    std::error_code error;
    fs::create_directories(folder, error);
    return folder;
  }();
  return base;
}

std::string Program() {
  const char* given = std::getenv("KESTROVA_PROGRAM");
  return given != nullptr && *given != '\0' ? given : KESTROVA_PROGRAM;
}

struct CommandResult {
  int status = -1;
  std::string output;
};

// The program as a user starts it from a terminal, without a display.
CommandResult Kestrova(const std::string& arguments) {
  CommandResult result;
  const std::string command = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              Program() + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// How a run is undone: Ctrl+Z in the window, or kestrova --undo FOLDER.
enum class UndoWay { Window, CommandLine };

std::string WayName(UndoWay way) {
  return way == UndoWay::Window ? "Window" : "CommandLine";
}
void PrintTo(UndoWay way, std::ostream* out) {
  *out << WayName(way);
}

class OnAVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.emplace(StateBase());
    setenv("XDG_STATE_HOME", state_->path().c_str(), 1);
    // Created under one case and found under the other: the folder ignores case.
    folder_.AddFile("probe-case");
    ignores_case_ = folder_.Has("PROBE-CASE");
    fs::remove(folder_ / "probe-case");
    // The volume's maker says what it made: a fixture that missed its mark
    // must not pass as a volume that keeps case.
    if (const char* expected = std::getenv("KESTROVA_VOLUME_IGNORES_CASE")) {
      ASSERT_EQ(ignores_case_, std::string(expected) == "1")
          << "the volume under " << folder_.path();
    }
  }

  void AddFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) folder_.AddFile(name, "file " + name);
  }

  // A run as the window makes it: the folder listed and sorted for display,
  // its files of the request's extension chosen, the journal written.
  // `stop_after` ends it after that many renames, as a kill would.
  engine::RunOutcome Run(const engine::RunRequest& request,
                         std::optional<std::size_t> stop_after = {}) {
    const auto listed = platform::ListedFolder::Open(folder_.path());
    platform::ListingResult listing = platform::ListFolder(*listed);
    EXPECT_TRUE(listing.ok()) << listing.error;
    platform::SortForDisplay(listing.listing.files);
    const std::vector<std::string> chosen =
        testing::NameListing(listing.listing.files).Chosen(request.extension);
    std::unique_ptr<engine::FolderRenamer> renamer = platform::MakeNoReplaceRenamer(listed);
    if (stop_after) renamer = std::make_unique<StoppingRenamer>(std::move(renamer), *stop_after);
    const auto journal = platform::MakeRunJournal(listed);
    engine::ProgressRule progress;
    try {
      return engine::RunRename(chosen, request, progress, *renamer, journal.get());
    } catch (const CutShort&) {
      return {};
    }
  }

  // Undoes the last run in the folder, which renamed `renamed` files, and
  // expects every one of them back and nothing reported.
  void ExpectWholeUndo(UndoWay way, std::size_t renamed) {
    if (way == UndoWay::Window) {
      const UndoOffer offer = platform::FindLastRun(folder_.path());
      ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
      EXPECT_EQ(offer.plan.renames_back, renamed) << "what Ctrl+Z offers to give back";
      if (!offer.plan.skipped.empty())
        ADD_FAILURE() << "offered as skipped: "
                      << engine::UndoFailureReport(offer.plan.skipped, *offer.renames)
                             .value_or("(names not read back)");
      const platform::UndoResult result = platform::CarryOutUndo(offer);
      EXPECT_EQ(result.renamed_back, renamed);
      EXPECT_EQ(result.problem, "");
      for (const engine::FailedRename& failure : result.failures)
        ADD_FAILURE() << "not given back: " << failure.old_name << " → " << failure.new_name << "："
                      << engine::ReasonText(failure.result);
    } else {
      const CommandResult result = Kestrova("--undo '" + folder_.path() + "'");
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_NE(result.output.find("已改回 " + std::to_string(renamed) + " 个文件"),
                std::string::npos)
          << result.output;
    }
    EXPECT_EQ(platform::FindLastRun(folder_.path()).state, UndoOffer::State::Nothing)
        << "the run is still on offer after its undo";
  }

  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(state_->path() + "/kestrova", error))
      names.push_back(entry.path().filename().string());
    return names;
  }

  TempFolder folder_;  // on the volume (TMPDIR)
  std::optional<TempFolder> state_;
  bool ignores_case_ = false;
};

// ------------------------------------------------ undo gives every file back

class UndoOnAVolume : public OnAVolume, public ::testing::WithParamInterface<UndoWay> {};

// A camera's IMG_001.JPG ... IMG_005.JPG numbered from 0 with the extension
// typed in lower case: each new name but the first is the next file's old
// name in another case, which a folder that ignores case takes for that file.
const engine::RunRequest kCameraRenumber{
    .extension = "jpg", .identifier = "IMG_", .width = "3", .start = "0"};
const std::vector<std::string> kCameraFiles = {"IMG_001.JPG", "IMG_002.JPG", "IMG_003.JPG",
                                               "IMG_004.JPG", "IMG_005.JPG"};

TEST_P(UndoOnAVolume, CameraRenumberComesBackWhole) {
  AddFiles(kCameraFiles);
  const Files before = folder_.Snapshot();
  const engine::RunOutcome outcome = Run(kCameraRenumber);
  ASSERT_EQ(outcome.status, engine::RunStatus::Done) << outcome.message;
  EXPECT_TRUE(outcome.failures.empty()) << outcome.message;
  const Files renumbered = {{"IMG_000.jpg", "file:file IMG_001.JPG"},
                            {"IMG_001.jpg", "file:file IMG_002.JPG"},
                            {"IMG_002.jpg", "file:file IMG_003.JPG"},
                            {"IMG_003.jpg", "file:file IMG_004.JPG"},
                            {"IMG_004.jpg", "file:file IMG_005.JPG"}};
  ASSERT_EQ(folder_.Snapshot(), renumbered);

  ExpectWholeUndo(GetParam(), 5);
  EXPECT_EQ(folder_.Snapshot(), before);
}

// The same run ended after k renames, as a kill or a pulled card ends it:
// the k renamed files come back, the others were never touched.
TEST_P(UndoOnAVolume, CameraRenumberCutShortComesBackWhole) {
  AddFiles(kCameraFiles);
  const Files before = folder_.Snapshot();
  for (const std::size_t k : {1u, 3u}) {
    SCOPED_TRACE("cut short after " + std::to_string(k) + " renames");
    Run(kCameraRenumber, k);
    ASSERT_NE(folder_.Snapshot(), before);
    ExpectWholeUndo(GetParam(), k);
    ASSERT_EQ(folder_.Snapshot(), before);
  }
}

// A file of a run, its new name, and whether that name is taken where case
// is ignored (by a file in another case), so that its rename must fail there.
struct RunFile {
  std::string old_name;
  std::string new_name;
  bool taken_where_case_is_ignored = false;
};

struct CaseRow {
  const char* name;
  engine::RunRequest request;
  std::vector<RunFile> run;         // in display order
  std::vector<std::string> others;  // files in the folder, not in the run
};

void PrintTo(const CaseRow& row, std::ostream* out) {
  *out << row.name;
}

const CaseRow kCaseRows[] = {
    // X.Y1.TXT is not chosen (its extension part is "Y1.TXT"), yet it holds
    // the name x.y1.txt where case is ignored.
    {"AnotherFileHoldsANewNameInAnotherCase",
     {.extension = "txt", .identifier = "x.y", .width = "1", .start = "0"},
     {{"one.txt", "x.y0.txt"}, {"three.txt", "x.y1.txt", true}, {"two.txt", "x.y2.txt"}},
     {"X.Y1.TXT"}},
    // Each new name is the next file's old name in another case, while that
    // file still has it.
    {"TheNextFileHoldsANewNameInAnotherCase",
     {.extension = "txt", .identifier = "P", .width = "1", .start = "1"},
     {{"p0.txt", "P1.txt", true}, {"p1.txt", "P2.txt", true}, {"p2.txt", "P3.txt"}},
     {}},
};

class NamesInAnotherCase : public OnAVolume,
                           public ::testing::WithParamInterface<std::tuple<UndoWay, CaseRow>> {};

// What the folder ignores is refused as "目标文件已存在", no other file is
// touched, and the undo gives back every file that was renamed.
TEST_P(NamesInAnotherCase, RunFailsWhereTakenAndUndoGivesBackTheRest) {
  const auto& [way, row] = GetParam();
  for (const RunFile& file : row.run) AddFiles({file.old_name});
  AddFiles(row.others);
  const Files before = folder_.Snapshot();

  const engine::RunOutcome outcome = Run(row.request);
  ASSERT_EQ(outcome.status, engine::RunStatus::Done) << outcome.message;
  Files expected = before;
  std::map<std::string, std::string> expected_failures;
  std::size_t renamed = 0;
  for (const RunFile& file : row.run) {
    if (ignores_case_ && file.taken_where_case_is_ignored) {
      expected_failures[file.old_name] = file.new_name + "：目标文件已存在";
      continue;
    }
    expected.erase(file.old_name);
    expected[file.new_name] = "file:file " + file.old_name;
    ++renamed;
  }
  std::map<std::string, std::string> failures;
  for (const engine::FailedRename& failure : outcome.failures)
    failures[failure.old_name] = failure.new_name + "：" + engine::ReasonText(failure.result);
  EXPECT_EQ(failures, expected_failures) << (ignores_case_ ? "ignoring case" : "keeping case");
  ASSERT_EQ(folder_.Snapshot(), expected);

  ExpectWholeUndo(way, renamed);
  EXPECT_EQ(folder_.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Volume, UndoOnAVolume,
                         ::testing::Values(UndoWay::Window, UndoWay::CommandLine),
                         [](const auto& row) { return WayName(row.param); });

INSTANTIATE_TEST_SUITE_P(Volume, NamesInAnotherCase,
                         ::testing::Combine(::testing::Values(UndoWay::Window,
                                                              UndoWay::CommandLine),
                                            ::testing::ValuesIn(kCaseRows)),
                         [](const auto& row) {
                           return std::string(std::get<1>(row.param).name) + "_" +
                                  WayName(std::get<0>(row.param));
                         });

// ------------------------------------------- names the volume does not allow

class NameTheVolumeRefuses : public OnAVolume, public ::testing::WithParamInterface<char> {};

// FAT forbids these in a name; the driver's refusal is told as an invalid
// name for each file, and every file keeps its name and content.
TEST_P(NameTheVolumeRefuses, IsReportedAsAnInvalidNameAndNothingIsLost) {
  const std::string identifier = std::string("x") + GetParam();
  const int probe =
      open((folder_ / ("probe" + identifier)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (probe >= 0) {
    close(probe);
    GTEST_SKIP() << "this volume allows '" << GetParam() << "' in a name";
  }
  AddFiles({"a.txt", "b.txt"});
  const Files before = folder_.Snapshot();

  const engine::RunOutcome outcome =
      Run({.extension = "txt", .identifier = identifier, .width = "1", .start = "0"});
  ASSERT_EQ(outcome.status, engine::RunStatus::Done) << outcome.message;
  ASSERT_EQ(outcome.failures.size(), 2u) << outcome.message;
  for (const engine::FailedRename& failure : outcome.failures) {
    EXPECT_EQ(engine::ReasonText(failure.result), "文件名无效")
        << failure.old_name << " → " << failure.new_name;
  }
  EXPECT_NE(outcome.message.find("a.txt → " + identifier + "0.txt：文件名无效"), std::string::npos)
      << outcome.message;
  EXPECT_EQ(folder_.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Volume, NameTheVolumeRefuses,
                         ::testing::Values('?', '*', ':', '"', '<', '>', '|'), [](const auto& row) {
                           switch (row.param) {
                             case '?':
                               return std::string("QuestionMark");
                             case '*':
                               return std::string("Asterisk");
                             case ':':
                               return std::string("Colon");
                             case '"':
                               return std::string("Quote");
                             case '<':
                               return std::string("LessThan");
                             case '>':
                               return std::string("GreaterThan");
                             default:
                               return std::string("Bar");
                           }
                         });

// -------------------------------------------------- new names that repeat

// Twelve files at width 1: the numbers 10 and 11 give the names of 0 and 1
// again. The run is refused before its first rename, and writes no journal.
TEST_F(OnAVolume, RepeatedNewNamesAreRefusedBeforeAnyRename) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    names.push_back(name);
  }
  AddFiles(names);
  const Files before = folder_.Snapshot();

  const engine::RunOutcome outcome =
      Run({.extension = "txt", .identifier = "n", .width = "1", .start = "0"});
  EXPECT_NE(outcome.status, engine::RunStatus::Done);
  EXPECT_EQ(outcome.message, kRepeatedNamesMessage);
  EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.size() << " renames failed";
  EXPECT_EQ(folder_.Snapshot(), before);
  EXPECT_TRUE(Journals().empty()) << "a refused run wrote a journal";
}

}  // namespace
}  // namespace kestrova
