// Runs and their undo where photos are renamed: on a volume that ignores
// letter case (a FAT or exFAT card or stick, ext4 with casefold) as on any
// other. The run goes through the system's renamer and the journal on disk as
// the window makes it; the undo through what Ctrl+Z offers and through the
// program's --undo. tests/platform/on-volume.sh mounts the volume and points
// TMPDIR into it; the journals stay in XDG_STATE_HOME, on the local disk,
// since a FAT volume keeps no permissions for the journal folder to have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "engine/selection.h"
#include "platform/collation.h"
#include "platform/journal.h"
#include "platform/journal_system.h"
#include "platform/listed_folder.h"
#include "platform/listing.h"
#include "platform/posix/renamer_seam.h"
#include "platform/renamer.h"
#include "support/name_listing.h"
#include "support/row_name.h"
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

// How a run is undone: Ctrl+Z in the window, kestrova --undo FOLDER, or the
// question at start about a run that was cut short.
enum class UndoWay { Window, CommandLine, AtStart };

std::string WayName(UndoWay way) {
  switch (way) {
    case UndoWay::Window:
      return "Window";
    case UndoWay::CommandLine:
      return "CommandLine";
    case UndoWay::AtStart:
      return "AtStart";
  }
  return "?";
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
  // Files as a camera left them, last written an hour or more before the run.
  void AddPhotos(const std::vector<std::string>& names,
                 const std::map<std::string, std::string>& contents = {},
                 std::chrono::minutes age = std::chrono::minutes(60)) {
    for (const std::string& name : names) {
      const auto given = contents.find(name);
      const std::string path =
          folder_.AddFile(name, given != contents.end() ? given->second : "file " + name);
      // Both times given: fusefat ignores a modification time set alone.
      const auto then =
          std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
      const struct timespec times[2] = {{then, 0}, {then, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
  }

  // A run as the window makes it: the folder listed and sorted for display,
  // its files of the request's extension chosen, the journal written.
  // `stop_after` ends it after that many renames, as a kill would.
  engine::RunOutcome Run(const engine::RunRequest& request,
                         std::optional<std::size_t> stop_after = {}) {
    engine::ProgressRule progress;
    return RunWith(
        request,
        [&](std::shared_ptr<const platform::ListedFolder> listed)
            -> std::unique_ptr<engine::FolderRenamer> {
          std::unique_ptr<engine::FolderRenamer> renamer = platform::MakeNoReplaceRenamer(listed);
          if (!stop_after) return renamer;
          return std::make_unique<StoppingRenamer>(std::move(renamer), *stop_after);
        },
        progress);
  }
  using MakeRenamer = std::function<std::unique_ptr<engine::FolderRenamer>(
      std::shared_ptr<const platform::ListedFolder>)>;
  // The same run through the renamer `make` gives, its progress told to `progress`.
  engine::RunOutcome RunWith(const engine::RunRequest& request, const MakeRenamer& make,
                             engine::ProgressRule& progress) {
    const auto listed = platform::ListedFolder::Open(folder_.path());
    platform::ListingResult listing = platform::ListFolder(*listed);
    EXPECT_TRUE(listing.ok()) << listing.error;
    platform::SortForDisplay(listing.listing.files);
    const std::vector<std::string> chosen =
        testing::NameListing(listing.listing.files).Chosen(request.extension);
    const std::unique_ptr<engine::FolderRenamer> renamer = make(listed);
    const auto journal = platform::MakeRunJournal(listed);
    try {
      return engine::RunRename(chosen, request, progress, *renamer, journal.get());
    } catch (const CutShort&) {
      return {};
    }
  }

  // Undoes the last run in the folder, which renamed `renamed` files, and
  // expects every one of them back and nothing reported.
  void ExpectWholeUndo(UndoWay way, std::size_t renamed) {
    if (way != UndoWay::CommandLine) {
      const UndoOffer offer = Offered(way);
      ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem << "\n" << Identities();
      EXPECT_EQ(offer.plan.renames_back, renamed)
          << "what " << WayName(way) << " offers to give back";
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
      EXPECT_EQ(result.status, 0) << result.output << Identities();
      EXPECT_NE(result.output.find("已改回 " + std::to_string(renamed) + " 个文件"),
                std::string::npos)
          << result.output;
    }
    EXPECT_EQ(platform::FindLastRun(folder_.path()).state, UndoOffer::State::Nothing)
        << "the run is still on offer after its undo";
  }

  // What the folder's last run recorded of each file it renames, and what
  // is under the file's new name now: what a failed undo is told with.
  std::string Identities() const {
    const UndoOffer offer = platform::FindLastRun(folder_.path());
    if (!offer.renames) return "no run to tell of: " + offer.problem;
    const auto listed = platform::ListedFolder::Open(folder_.path());
    const auto told = [](const engine::FileIdentity& file) {
      return "kind " + std::to_string(static_cast<int>(file.kind)) + " number " +
             std::to_string(file.number) + " size " + std::to_string(file.size) + " modified " +
             std::to_string(file.modified_ns) + " born " + std::to_string(file.born_ns);
    };
    std::string text = "the run began at " + std::to_string(offer.run.time_ns) +
                       (offer.run.numbers_kept ? ", on a volume that keeps numbers\n" : "\n");
    for (std::size_t i = 0; i < offer.renames->size(); ++i) {
      const engine::PlannedRename* pair = offer.renames->At(i);
      if (pair == nullptr) break;
      text += pair->old_name + " → " + pair->new_name + ": recorded " + told(pair->identity) +
              ", now " + told(platform::journal::IdentifyEntry(*listed, pair->new_name)) + "\n";
    }
    return text;
  }

  // What the window offers to undo: on Ctrl+Z the folder's last run, at
  // start the run that was cut short.
  UndoOffer Offered(UndoWay way) const {
    return way == UndoWay::AtStart ? platform::FindCutShortRun()
                                   : platform::FindLastRun(folder_.path());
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

// ------------------------------------ another volume in the volume's place

// The command tests/platform/on-volume.sh gives to mount a second volume of
// the same kind at the mount point (2), or the first one again (1); empty
// where nothing gives one.
std::string MountCommand() {
  const char* given = std::getenv("KESTROVA_VOLUME_MOUNT");
  return given != nullptr ? given : "";
}

const engine::RunRequest kPhotoRenumber{
    .extension = "txt", .identifier = "B-", .width = "3", .start = "0"};
const std::vector<std::string> kPhotoFiles = {"p1.txt", "p2.txt", "p3.txt", "p4.txt"};

std::string NewName(std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "B-%03zu.txt", i);
  return name;
}

// The run's volume taken out, and another one or itself put back in its place.
class VolumeSwapped : public OnAVolume {
 protected:
  void SetUp() override {
    if (MountCommand().empty())
      GTEST_SKIP() << "nothing here mounts another volume in this one's place "
                      "(tests/platform/on-volume.sh does)";
    OnAVolume::SetUp();
  }
  // The test's folders are taken down from the first volume, where they were made.
  void TearDown() override {
    if (mounted_ != 1) Mount(1);
  }
  // Volume `n` mounted in place of the one there; the first again when it is
  // there, as a card taken out and put back. Nothing on the volume is open.
  void Mount(int n) {
    mounted_ = 0;
    const std::string command = "'" + MountCommand() + "' " + std::to_string(n);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    mounted_ = n;
  }

  int mounted_ = 1;
};

struct SwapRow {
  const char* name;
  UndoWay way;
  std::optional<std::size_t> cut_after;  // renames, as a kill or a pulled card ends the run
};
void PrintTo(const SwapRow& row, std::ostream* out) {
  *out << row.name;
}

const SwapRow kSwapRows[] = {
    {"Whole_Window", UndoWay::Window, {}},
    {"Whole_CommandLine", UndoWay::CommandLine, {}},
    {"CutShort_Window", UndoWay::Window, 2},
    {"CutShort_AtStart", UndoWay::AtStart, 2},
    {"CutShort_CommandLine", UndoWay::CommandLine, 2},
};

class AnotherVolumeAtThePath : public VolumeSwapped,
                               public ::testing::WithParamInterface<SwapRow> {};

// Another card in the reader, with a folder at the run's path that held its
// own files under the run's new names before the run: the undo refuses that
// folder whole and renames nothing there. The run stays on offer, and is
// undone whole once its own card is back.
TEST_P(AnotherVolumeAtThePath, IsRefusedWholeAndTheRunIsUndoneOnItsOwn) {
  const SwapRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Mount(2));
  ASSERT_FALSE(fs::exists(folder_.path())) << "the second volume is the first one";
  fs::create_directories(folder_.path());
  std::vector<std::string> its_names;
  std::map<std::string, std::string> its_photos;
  for (std::size_t i = 0; i < kPhotoFiles.size(); ++i) {
    its_names.push_back(NewName(i));
    its_photos[NewName(i)] = "another card's photo " + NewName(i);
  }
  AddPhotos(its_names, its_photos, std::chrono::minutes(120));
  const Files other = folder_.Snapshot();
  ASSERT_NO_FATAL_FAILURE(Mount(1));
  AddPhotos(kPhotoFiles);
  const Files before = folder_.Snapshot();
  Run(kPhotoRenumber, row.cut_after);
  const Files renamed = folder_.Snapshot();
  ASSERT_NE(renamed, before);

  ASSERT_NO_FATAL_FAILURE(Mount(2));
  ASSERT_EQ(folder_.Snapshot(), other);
  if (row.way == UndoWay::CommandLine) {
    const CommandResult result = Kestrova("--undo '" + folder_.path() + "'");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(engine::kNotTheRunsFolder), std::string::npos) << result.output;
  } else {
    const UndoOffer offer = Offered(row.way);
    EXPECT_EQ(offer.state, UndoOffer::State::Problem) << offer.plan.renames_back << " offered";
    EXPECT_NE(offer.problem.find(engine::kNotTheRunsFolder), std::string::npos) << offer.problem;
  }
  EXPECT_EQ(folder_.Snapshot(), other);

  ASSERT_NO_FATAL_FAILURE(Mount(1));
  ASSERT_EQ(folder_.Snapshot(), renamed);
  ExpectWholeUndo(row.way, row.cut_after.value_or(kPhotoFiles.size()));
  EXPECT_EQ(folder_.Snapshot(), before);
}

class CardPutBack : public VolumeSwapped, public ::testing::WithParamInterface<SwapRow> {};

// The run's own card taken out and put back: a FAT or exFAT driver numbers
// the files and folders afresh, in the order they are looked at (here
// another folder of the card first, as a file manager lists the card), and
// the undo is whole all the same.
TEST_P(CardPutBack, IsUndoneWhole) {
  const SwapRow& row = GetParam();
  AddPhotos(kPhotoFiles);
  const Files before = folder_.Snapshot();
  TempFolder beside;  // another folder of the card
  beside.AddFile("IMG_100.JPG", "a photo of another folder");
  Run(kPhotoRenumber, row.cut_after);
  const Files renamed = folder_.Snapshot();
  ASSERT_NE(renamed, before);

  ASSERT_NO_FATAL_FAILURE(Mount(1));
  EXPECT_EQ(beside.Snapshot().size(), 1u);
  ASSERT_EQ(folder_.Snapshot(), renamed);
  ExpectWholeUndo(row.way, row.cut_after.value_or(kPhotoFiles.size()));
  EXPECT_EQ(folder_.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Volume, AnotherVolumeAtThePath, ::testing::ValuesIn(kSwapRows),
                         testing::RowName());
INSTANTIATE_TEST_SUITE_P(Volume, CardPutBack, ::testing::ValuesIn(kSwapRows), testing::RowName());

// ------------------------------------------------- a run killed at any point

// The renamer's system calls that make, move or remove a name, each after a
// pause, so that a kill at a random moment falls among the steps of a rename
// and not mostly between renames; and the process killed by itself as soon
// as it has made its `placeholders`-th placeholder for a new name (as it
// does where the volume has neither a no-replace rename nor hard links).
namespace slowed {

useconds_t pause_us = 0;
long placeholders = -1;  // never

const platform::posix::RenameCalls& System() {
  static const platform::posix::RenameCalls calls = platform::posix::SystemRenameCalls();
  return calls;
}
void Pause() {
  if (pause_us > 0) usleep(pause_us);
}
int Renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  Pause();
  return System().renameat2(from_dir, from, to_dir, to, flags);
}
int Linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  Pause();
  return System().linkat(from_dir, from, to_dir, to, flags);
}
int Unlinkat(int dir, const char* name, int flags) {
  Pause();
  return System().unlinkat(dir, name, flags);
}
int Openat(int dir, const char* name, int flags, mode_t mode) {
  Pause();
  const int fd = System().openat(dir, name, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0 && placeholders >= 0 && placeholders-- == 0)
    kill(getpid(), SIGKILL);
  return fd;
}
int Renameat(int from_dir, const char* from, int to_dir, const char* to) {
  Pause();
  return System().renameat(from_dir, from, to_dir, to);
}
platform::posix::RenameCalls Calls() {
  platform::posix::RenameCalls calls = System();
  calls.renameat2 = Renameat2;
  calls.linkat = Linkat;
  calls.unlinkat = Unlinkat;
  calls.openat = Openat;
  calls.renameat = Renameat;
  return calls;
}

}  // namespace slowed

constexpr std::size_t kKillFiles = 60;
constexpr useconds_t kPauseUs = 200;

// Where the run is killed: at a random moment after it has begun renaming a
// random file, or just after it has made the placeholder for a random file.
enum class KillPoint { AtRandom, JustAfterAPlaceholder };

struct KillRow {
  const char* name;
  KillPoint point;
  UndoWay way;
};
void PrintTo(const KillRow& row, std::ostream* out) {
  *out << row.name;
}

class RunKilled : public OnAVolume, public ::testing::WithParamInterface<KillRow> {
 protected:
  // The renumber in a process of its own, through the slowed calls, killed
  // (SIGKILL) `late_us` after it has begun renaming file `k`, or by itself
  // at its `placeholders`-th placeholder. Whether it was killed before the
  // run ended: on a busy machine the kill may come late.
  bool RunKilledAt(std::size_t k, useconds_t late_us, long placeholders) {
    int reached[2];
    if (pipe(reached) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      close(reached[0]);
      slowed::pause_us = placeholders < 0 ? kPauseUs : 0;
      slowed::placeholders = placeholders;
      // The run's bar moves once as it starts, once a file before its
      // journal is written, then once before each rename.
      std::size_t steps = 0;
      engine::ProgressRule progress([&](engine::ProgressRule::Change change) {
        if (change == engine::ProgressRule::Change::Step && ++steps == 1 + kKillFiles + k + 1)
          (void)!write(reached[1], "k", 1);
      });
      RunWith(
          kPhotoRenumber,
          [](std::shared_ptr<const platform::ListedFolder> listed) {
            return platform::posix::MakeNoReplaceRenamer(std::move(listed), slowed::Calls());
          },
          progress);
      (void)!write(reached[1], "e", 1);
      _exit(0);
    }
    close(reached[1]);
    char byte;
    const bool renaming = read(reached[0], &byte, 1) == 1;
    if (renaming && placeholders < 0) {
      usleep(late_us);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool ended = read(reached[0], &byte, 1) == 1;
    close(reached[0]);
    return !ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

std::uint64_t KillSeed() {
  const char* given = std::getenv("KESTROVA_VOLUME_KILL_SEED");
  return given != nullptr && *given != '\0' ? std::strtoull(given, nullptr, 10)
                                            : std::random_device{}();
}

// Whatever the moment the run is killed, its undo gives every file its old
// name back with its content, and leaves no placeholder nor any other name.
TEST_P(RunKilled, EveryFileGetsItsNameBackAndNothingIsLeft) {
  const KillRow& row = GetParam();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kKillFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02zu.txt", i);
    names.push_back(name);
  }
  AddPhotos(names);
  const Files before = folder_.Snapshot();
  const std::uint64_t seed = KillSeed();
  SCOPED_TRACE("KESTROVA_VOLUME_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  const int rounds = row.point == KillPoint::AtRandom ? 4 : 2;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t k =
        std::uniform_int_distribution<std::size_t>(1, kKillFiles - kKillFiles / 4)(random);
    const auto late_us = std::uniform_int_distribution<useconds_t>(0, 5 * kPauseUs)(random);
    const bool at_placeholder = row.point == KillPoint::JustAfterAPlaceholder;
    SCOPED_TRACE("round " + std::to_string(round) + ": killed at file " + std::to_string(k) +
                 (at_placeholder ? " once its placeholder is made"
                                 : ", " + std::to_string(late_us) + " µs after its rename began"));
    const bool killed = RunKilledAt(k, late_us, at_placeholder ? static_cast<long>(k) : -1);
    const Files left = folder_.Snapshot();
    if (at_placeholder) {
      if (!killed) GTEST_SKIP() << "this volume renames without a placeholder";
      ASSERT_EQ(left.count(names[k]), 1u);
      ASSERT_EQ(left.count(NewName(k)), 1u);
      ASSERT_EQ(left.at(NewName(k)), "file:") << "the placeholder for " << names[k];
    }
    // A file under its new name alone was renamed; one under both names is
    // beside its placeholder (or a second link), whose name goes.
    std::size_t renamed = 0;
    for (std::size_t i = 0; i < kKillFiles; ++i)
      renamed += left.count(NewName(i)) == 1 && left.count(names[i]) == 0 ? 1 : 0;
    ASSERT_GT(renamed, 0u) << ::testing::PrintToString(left);
    // A run that ended before the kill, or was killed once every file was
    // renamed (it may have marked itself finished), is undone as a whole
    // run is: Ctrl+Z offers it either way.
    const bool cut_short = killed && renamed < kKillFiles;
    const UndoWay way = cut_short || row.way != UndoWay::AtStart ? row.way : UndoWay::Window;
    ExpectWholeUndo(way, renamed);
    ASSERT_EQ(folder_.Snapshot(), before);
    EXPECT_EQ(platform::FindCutShortRun().state, UndoOffer::State::Nothing);
  }
}

INSTANTIATE_TEST_SUITE_P(Volume, RunKilled,
                         ::testing::ValuesIn(std::vector<KillRow>{
                             {"AtRandom_CommandLine", KillPoint::AtRandom, UndoWay::CommandLine},
                             {"AtRandom_AtStart", KillPoint::AtRandom, UndoWay::AtStart},
                             {"JustAfterAPlaceholder_CommandLine", KillPoint::JustAfterAPlaceholder,
                              UndoWay::CommandLine},
                             {"JustAfterAPlaceholder_AtStart", KillPoint::JustAfterAPlaceholder,
                              UndoWay::AtStart},
                         }),
                         testing::RowName());

}  // namespace
}  // namespace kestrova
