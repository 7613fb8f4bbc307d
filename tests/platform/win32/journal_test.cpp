// The Windows journal against real folders: runs through the system's
// renamer and the journal in a local application data folder of the test's
// own, runs cut short, names taken again, and damaged journals.
#include "platform/journal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/journal.h"
#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "platform/listed_folder.h"
#include "platform/paths.h"
#include "platform/renamer.h"
#include "platform/win32/wide.h"
#include "support/journal_bytes.h"
#include "support/journal_in_memory.h"
#include "support/stopping_renamer.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using testing::CutShort;
using testing::StoppingRenamer;
using testing::TempFolder;
using Files = std::map<std::string, std::string>;

const engine::RunRequest kRequest{
    .extension = "txt", .identifier = "A-", .width = "7", .start = "0", .in_front = true};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The number of a process that has ended.
DWORD DeadProcessId() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"cmd.exe /c exit";
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "no process started: " << GetLastError();
    return 0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class Win32Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The journal goes to a local application data folder of the test's own.
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", win32::Wide(state_.path()).c_str()));
    ASSERT_EQ(JournalFolderPath(), JoinPath(JoinPath(state_.path(), "Kestrova"), "journal"));
  }

  void AddFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) folder_.AddFile(name, "content of " + name);
  }
  void AddFiles(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      folder_.AddFile("photo " + std::to_string(i) + ".txt", std::to_string(i));
  }

  Files Snapshot() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(TempFolder::Fs(folder_.path())))
      files[win32::Narrow(entry.path().filename().native())] = ReadBytes(entry.path());
    return files;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : Snapshot()) names.push_back(name);
    return names;
  }

  // One run over the folder's files, as the window makes it; stop_after
  // cuts it short, as a kill would.
  engine::RunOutcome RunOnFolder(std::optional<std::size_t> stop_after = {}) {
    const auto listed = ListedFolder::Open(folder_.path());
    std::unique_ptr<engine::FolderRenamer> renamer = MakeNoReplaceRenamer(listed);
    if (stop_after) renamer = std::make_unique<StoppingRenamer>(std::move(renamer), *stop_after);
    const auto journal = MakeRunJournal(listed);
    engine::ProgressRule progress;
    try {
      return engine::RunRename(Names(), kRequest, progress, *renamer, journal.get());
    } catch (const CutShort&) {
      return {};
    }
  }

  std::vector<fs::path> JournalFiles() const {
    std::vector<fs::path> files;
    const fs::path folder = TempFolder::Fs(JournalFolderPath());
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  // The newest journal as if a process that has ended had written it.
  void HandToADeadProcess() {
    const fs::path file = JournalFiles().back();
    const std::string journal = ReadBytes(file);
    engine::JournalReading reading = kestrova::testing::DecodeJournal(journal);
    ASSERT_TRUE(reading.ok()) << reading.problem;
    engine::JournalRun header = reading.run;
    header.time_ns = NowNs();
    header.pid = DeadProcessId();
    std::string bytes =
        kestrova::testing::EncodedPlan(header, kestrova::testing::RenamesOf(journal, reading));
    for (const std::uint64_t index : reading.run.failed) bytes += engine::EncodeFailed(index);
    WriteBytes(file, bytes);
  }

  TempFolder state_;
  TempFolder folder_;
};

TEST_F(Win32Journal, KeepsChineseNamesExactlyAndUndoesACompleteRun) {
  AddFiles({"照片 一.txt", "旅行 😀 二.txt", "报告「终稿」.txt"});
  const Files before = Snapshot();
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const Files after = Snapshot();
  ASSERT_NE(after, before);
  ASSERT_EQ(JournalFiles().size(), 1u);

  // The file holds the folder and every old and new name, byte for byte.
  const std::string journal = ReadBytes(JournalFiles()[0]);
  const engine::JournalReading reading = kestrova::testing::DecodeJournal(journal);
  ASSERT_TRUE(reading.ok()) << reading.problem;
  EXPECT_EQ(reading.run.folder, folder_.path());
  EXPECT_TRUE(reading.run.finished);
  EXPECT_TRUE(reading.run.complete);
  EXPECT_EQ(reading.run.pid, std::int64_t(GetCurrentProcessId()));
  std::vector<std::string> old_names, new_names;
  for (const auto& rename : kestrova::testing::RenamesOf(journal, reading)) {
    old_names.push_back(rename.old_name);
    new_names.push_back(rename.new_name);
  }
  std::sort(old_names.begin(), old_names.end());
  std::sort(new_names.begin(), new_names.end());
  std::vector<std::string> before_names, after_names;
  for (const auto& [name, content] : before) before_names.push_back(name);
  for (const auto& [name, content] : after) after_names.push_back(name);
  EXPECT_EQ(old_names, before_names);
  EXPECT_EQ(new_names, after_names);

  // Found by its path in any letter case, and undone.
  std::string other_case = folder_.path();
  std::transform(other_case.begin(), other_case.end(), other_case.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  const UndoOffer offer = FindLastRun(other_case);
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  EXPECT_EQ(offer.plan.renames_back, 3u);
  const UndoResult result = CarryOutUndo(offer);
  EXPECT_EQ(result.renamed_back, 3u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.problem, "");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(FindLastRun(folder_.path()).state, UndoOffer::State::Nothing);
}

// A run cut short after k renames: while its journal is held, as the run
// holds it until it ends, it is not offered; once the run is gone it is, and
// exactly its k renames go back.
TEST_F(Win32Journal, RunCutShortIsOfferedOnceItsProcessIsGoneAndUndone) {
  AddFiles(6);
  const Files before = Snapshot();
  for (const std::size_t k : {1u, 4u}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    {
      const auto listed = ListedFolder::Open(folder_.path());
      StoppingRenamer renamer(MakeNoReplaceRenamer(listed), k);
      const auto journal = MakeRunJournal(listed);
      engine::ProgressRule progress;
      EXPECT_THROW(engine::RunRename(Names(), kRequest, progress, renamer, journal.get()),
                   CutShort);
      ASSERT_NE(Snapshot(), before);
      EXPECT_EQ(FindCutShortRun().state, UndoOffer::State::Nothing);
      const UndoOffer going = FindLastRun(folder_.path());
      EXPECT_EQ(going.state, UndoOffer::State::Problem);
      EXPECT_NE(going.problem.find("仍在进行"), std::string::npos) << going.problem;
    }
    {
      const UndoOffer cut = FindCutShortRun();
      ASSERT_EQ(cut.state, UndoOffer::State::Ready) << cut.problem;
      EXPECT_EQ(cut.plan.renames_back, k);
      EXPECT_TRUE(cut.plan.skipped.empty());
      const UndoResult result = CarryOutUndo(cut);
      EXPECT_EQ(result.renamed_back, k);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(FindCutShortRun().state, UndoOffer::State::Nothing);
  }
}

TEST_F(Win32Journal, KeepingTheNamesOfARunCutShortStopsTheQuestion) {
  AddFiles(3);
  RunOnFolder(2);
  {
    // An offer holds the run's journal while it lives, as the window's does while it asks.
    const UndoOffer cut = FindCutShortRun();
    ASSERT_EQ(cut.state, UndoOffer::State::Ready) << cut.problem;
    EXPECT_EQ(KeepNames(cut), "");
  }
  EXPECT_EQ(FindCutShortRun().state, UndoOffer::State::Nothing);
  EXPECT_EQ(FindLastRun(folder_.path()).plan.renames_back, 2u);
}

TEST_F(Win32Journal, AnOldNameTakenAgainIsReportedAndBothFilesStay) {
  AddFiles(3);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  // Taken again in another letter case, which Windows counts as the same name.
  folder_.AddFile("PHOTO 1.TXT", "someone else's");
  const UndoOffer offer = FindLastRun(folder_.path());
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  const UndoResult result = CarryOutUndo(offer);
  EXPECT_EQ(result.renamed_back, 2u);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].old_name, "A-0000001.txt");
  EXPECT_EQ(result.failures[0].new_name, "photo 1.txt");
  EXPECT_EQ(result.failures[0].result.error, engine::FileError::TargetExists);
  EXPECT_EQ(folder_.Content("PHOTO 1.TXT"), "someone else's");
  EXPECT_EQ(folder_.Content("A-0000001.txt"), "1");
  EXPECT_EQ(Snapshot().size(), 4u);
}

// As a kill between making the new name a hard link and removing the old
// one would leave it: the file under both names loses only the new one.
TEST_F(Win32Journal, AFileUnderBothNamesLosesOnlyTheNewOne) {
  // Windows refuses to move one link of a file onto another and counts its
  // links; Wine does as POSIX rename does (nothing, and success) and counts none.
  if (UnderWine())
    GTEST_SKIP() << "Wine neither refuses a link moved onto its twin nor counts links";
  AddFiles(3);
  const Files before = Snapshot();
  RunOnFolder(1);
  ASSERT_TRUE(CreateHardLinkW(win32::Wide(folder_ / "A-0000001.txt").c_str(),
                              win32::Wide(folder_ / "photo 1.txt").c_str(), nullptr));
  HandToADeadProcess();
  const UndoOffer cut = FindCutShortRun();
  ASSERT_EQ(cut.state, UndoOffer::State::Ready) << cut.problem;
  EXPECT_EQ(cut.plan.renames_back, 1u);
  CarryOutUndo(cut);
  EXPECT_EQ(Snapshot(), before);
}

// Each way a journal may be unfit: told, and nothing renamed.
TEST_F(Win32Journal, DamagedJournalsAreReportedAndNeverActedOn) {
  AddFiles(3);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const fs::path journal = JournalFiles().at(0);
  const std::string whole = ReadBytes(journal);
  const Files after = Snapshot();
  // A journal whose header reads is this folder's and is told as unusable;
  // one whose header does not read could be anyone's, and is passed over
  // with a line that names it.
  const auto expect_refused = [&](const std::string& what) {
    const UndoOffer offer = FindLastRun(folder_.path());
    EXPECT_NE(offer.state, UndoOffer::State::Ready) << what;
    if (offer.state == UndoOffer::State::Problem) {
      EXPECT_NE(offer.problem.find("无法使用"), std::string::npos) << what;
    } else {
      ASSERT_EQ(offer.passed_over.size(), 1u) << what;
      EXPECT_NE(offer.passed_over[0].find(win32::Narrow(journal.filename().native())),
                std::string::npos)
          << what;
    }
    EXPECT_EQ(FindCutShortRun().state, UndoOffer::State::Nothing) << what;
    EXPECT_EQ(Snapshot(), after) << what;
  };
  // Cut at every length short of the end record: each boundary and mid-record.
  const std::size_t plan_end = whole.size() - engine::EncodeFinished(0, true).size();
  for (std::size_t length = 0; length < plan_end; ++length) {
    WriteBytes(journal, whole.substr(0, length));
    expect_refused("cut at " + std::to_string(length));
  }
  std::string flipped = whole;
  flipped[flipped.size() / 2] ^= 1;
  WriteBytes(journal, flipped);
  expect_refused("a changed byte");

  fs::remove(journal);
  fs::create_directory(journal);
  expect_refused("a folder in its place");
}

bool MakeLink(const std::string& link, const std::string& target, DWORD flags = 0) {
  if (!CreateSymbolicLinkW(win32::Wide(link).c_str(), win32::Wide(target).c_str(),
                           flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return false;
  const DWORD attributes = GetFileAttributesW(win32::Wide(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A link in place of a journal file or of the journal folder is never
// followed: reported, and a run refused, with nothing renamed.
TEST_F(Win32Journal, ReparsePointsAreNeverFollowed) {
  AddFiles(2);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  // Undone, so that a journal read through the link would offer nothing.
  ASSERT_EQ(CarryOutUndo(FindLastRun(folder_.path())).renamed_back, 2u);
  const Files before = Snapshot();
  const std::string journal = win32::Narrow(JournalFiles().at(0).native());
  const std::string elsewhere = state_ / "elsewhere.journal";
  ASSERT_TRUE(MoveFileExW(win32::Wide(journal).c_str(), win32::Wide(elsewhere).c_str(), 0));
  // Wine says it made a link and makes none.
  if (!MakeLink(journal, elsewhere)) GTEST_SKIP() << "this system makes no symbolic links";
  const UndoOffer offer = FindLastRun(folder_.path());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("重解析点"), std::string::npos) << offer.problem;

  const std::string journal_folder = JournalFolderPath();
  const std::string other = state_ / "other";
  ASSERT_TRUE(MoveFileExW(win32::Wide(journal_folder).c_str(), win32::Wide(other).c_str(), 0));
  ASSERT_TRUE(MakeLink(journal_folder, other, SYMBOLIC_LINK_FLAG_DIRECTORY));
  EXPECT_EQ(FindLastRun(folder_.path()).state, UndoOffer::State::Problem);
  const engine::RunOutcome outcome = RunOnFolder();
  EXPECT_EQ(outcome.status, engine::RunStatus::JournalRefused);
  EXPECT_NE(outcome.message.find("重解析点"), std::string::npos) << outcome.message;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Win32Journal, AFolderThatIsGoneOrReplacedIsReported) {
  AddFiles(2);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const fs::path path = TempFolder::Fs(folder_.path());
  const fs::path moved = TempFolder::Fs(state_ / "moved");
  fs::rename(path, moved);
  UndoOffer offer = FindLastRun(folder_.path());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("已不存在"), std::string::npos) << offer.problem;

  fs::create_directory(path);
  folder_.AddFile("A-0000000.txt", "another folder's");
  offer = FindLastRun(folder_.path());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("已被移动或替换"), std::string::npos) << offer.problem;
  EXPECT_EQ(folder_.Content("A-0000000.txt"), "another folder's");
}

TEST_F(Win32Journal, NoPlaceForTheJournalRefusesTheRun) {
  AddFiles(2);
  const Files before = Snapshot();
  state_.AddFile("Kestrova", "a file where the folder would go");
  const engine::RunOutcome outcome = RunOnFolder();
  EXPECT_EQ(outcome.status, engine::RunStatus::JournalRefused);
  EXPECT_NE(outcome.message.find("无法写入撤销记录"), std::string::npos) << outcome.message;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Win32Journal, OnlyTheLastTwentyRunsAreKept) {
  AddFiles(1);
  for (int i = 0; i < 23; ++i) {
    ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
    ASSERT_EQ(CarryOutUndo(FindLastRun(folder_.path())).renamed_back, 1u);
  }
  EXPECT_EQ(JournalFiles().size(), kKeptRuns);
}

}  // namespace
}  // namespace kestrova::platform
