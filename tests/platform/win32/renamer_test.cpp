#include "platform/renamer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/progress_rule.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "platform/win32/long_path.h"
#include "platform/win32/renamer_seam.h"
#include "platform/win32/wide.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using engine::FileError;
using engine::FileResult;
using testing::TempFolder;

class Win32RenamerTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::unique_ptr<engine::FolderRenamer> renamer_ =
      MakeNoReplaceRenamer(ListedFolder::Open(folder_.path()));
};

TEST_F(Win32RenamerTest, GivesTheFileItsNewName) {
  folder_.AddFile("a.txt", "first");

  EXPECT_TRUE(renamer_->Rename("a.txt", "A-000.txt").ok());

  EXPECT_FALSE(folder_.Has("a.txt"));
  EXPECT_EQ(folder_.Content("A-000.txt"), "first");
}

// Windows compares names without letter case, so a name that differs from
// an existing one only in case is taken too, and never replaced.
TEST_F(Win32RenamerTest, NeverReplacesAFileOfThatNameInAnyLetterCase) {
  struct Case {
    const char* existing;
    const char* target;
  };
  for (const Case& c :
       {Case{"b.txt", "b.txt"}, Case{"b.txt", "B.TXT"}, Case{"Photo.JPG", "photo.jpg"}}) {
    SCOPED_TRACE(c.target);
    TempFolder folder;
    folder.AddFile("a.txt", "mine");
    folder.AddFile(c.existing, "theirs");

    const FileResult result =
        MakeNoReplaceRenamer(ListedFolder::Open(folder.path()))->Rename("a.txt", c.target);

    EXPECT_EQ(result.error, FileError::TargetExists);
    EXPECT_EQ(folder.Content("a.txt"), "mine");
    EXPECT_EQ(folder.Content(c.existing), "theirs");
    EXPECT_TRUE(folder.Has(c.existing));
  }
}

// A read-only file is renamed as Windows renames it and keeps its
// attribute; a read-only file in the way is not replaced.
TEST_F(Win32RenamerTest, ReadOnlyFilesAreRenamedButNeverReplaced) {
  folder_.AddFile("kept.txt", "kept");
  folder_.SetAttributes("kept.txt", FILE_ATTRIBUTE_READONLY);
  folder_.AddFile("in-the-way.txt", "in the way");
  folder_.SetAttributes("in-the-way.txt", FILE_ATTRIBUTE_READONLY);
  folder_.AddFile("mine.txt", "mine");

  EXPECT_TRUE(renamer_->Rename("kept.txt", "kept-000.txt").ok());
  EXPECT_EQ(renamer_->Rename("mine.txt", "in-the-way.txt").error, FileError::TargetExists);

  const DWORD attributes = GetFileAttributesW(win32::Wide(folder_ / "kept-000.txt").c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(folder_.Content("in-the-way.txt"), "in the way");
  EXPECT_EQ(folder_.Content("mine.txt"), "mine");
  folder_.SetAttributes("kept-000.txt", FILE_ATTRIBUTE_NORMAL);
  folder_.SetAttributes("in-the-way.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32RenamerTest, AMissingFileIsReportedAsGone) {
  EXPECT_EQ(renamer_->Rename("gone.txt", "A-000.txt").error, FileError::NotFound);
  EXPECT_FALSE(folder_.Has("A-000.txt"));
}

// Another program holding the file open without letting it be deleted: told
// as in use, not as a lack of permission.
TEST_F(Win32RenamerTest, AFileOpenElsewhereIsReportedAsInUse) {
  folder_.AddFile("open.txt", "busy");
  const HANDLE open = CreateFileW(win32::LongPath(folder_ / "open.txt").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);

  const FileResult result = renamer_->Rename("open.txt", "A-000.txt");
  CloseHandle(open);

  EXPECT_EQ(result.error, FileError::InUse);
  EXPECT_EQ(engine::ReasonText(result), "文件正被其他程序使用");
  EXPECT_EQ(folder_.Content("open.txt"), "busy");
}

TEST_F(Win32RenamerTest, NamesThatWouldLeaveTheFolderAreRefused) {
  folder_.AddFolder("sub");
  folder_.AddFile("a.txt", "mine");
  for (const char* name : {"sub\\a.txt", "sub/a.txt", "C:a.txt", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(renamer_->Rename("a.txt", name).ok());
  }
  EXPECT_EQ(folder_.Content("a.txt"), "mine");
}

TEST(Win32RenameErrorsTest, SystemErrorsMapToTheReasonsShown) {
  struct Case {
    DWORD error;
    FileError reason;
  };
  for (const Case& c :
       {Case{ERROR_ALREADY_EXISTS, FileError::TargetExists},
        Case{ERROR_FILE_EXISTS, FileError::TargetExists},
        Case{ERROR_FILE_NOT_FOUND, FileError::NotFound},
        Case{ERROR_PATH_NOT_FOUND, FileError::NotFound},
        Case{ERROR_ACCESS_DENIED, FileError::PermissionDenied},
        Case{ERROR_PRIVILEGE_NOT_HELD, FileError::PermissionDenied},
        Case{ERROR_SHARING_VIOLATION, FileError::InUse},
        Case{ERROR_LOCK_VIOLATION, FileError::InUse},
        Case{ERROR_USER_MAPPED_FILE, FileError::InUse},
        Case{ERROR_WRITE_PROTECT, FileError::ReadOnly}, Case{ERROR_DISK_FULL, FileError::NoSpace},
        Case{ERROR_HANDLE_DISK_FULL, FileError::NoSpace},
        Case{ERROR_FILENAME_EXCED_RANGE, FileError::NameTooLong},
        Case{ERROR_INVALID_NAME, FileError::InvalidName},
        Case{ERROR_BAD_PATHNAME, FileError::InvalidName},
        Case{ERROR_DIRECTORY, FileError::InvalidName},
        Case{ERROR_BAD_DEVICE, FileError::InvalidName}}) {
    SCOPED_TRACE(c.error);
    const FileResult result = win32::ResultFromError(c.error);
    EXPECT_EQ(result.error, c.reason);
    // Told in Chinese, whatever language the system speaks (Wine: English).
    const std::string reason = engine::ReasonText(result);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(std::ranges::count_if(reason,
                                    [](char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }),
              0)
        << reason;
  }
  // Only an error of no other kind carries the system's own words.
  const FileResult other = win32::ResultFromError(ERROR_NOT_SUPPORTED);
  EXPECT_EQ(other.error, FileError::Other);
  EXPECT_FALSE(other.system_message.empty());
  EXPECT_NE(other.system_message.back(), '\n');
}

// A failure of the system's call is reported, whatever it is.
TEST(Win32RenameSeamTest, TheCallsErrorReachesTheRun) {
  TempFolder folder;
  folder.AddFile("a.txt", "mine");
  win32::RenameCalls calls{.rename_open_file = [](HANDLE, HANDLE, std::wstring_view) -> DWORD {
    return ERROR_WRITE_PROTECT;
  }};
  const auto renamer = win32::MakeNoReplaceRenamer(ListedFolder::Open(folder.path()), calls);

  EXPECT_EQ(renamer->Rename("a.txt", "b.txt").error, FileError::ReadOnly);
  EXPECT_EQ(folder.Content("a.txt"), "mine");
}

// Windows strips a trailing dot or space from a plain path, so "a.txt " there
// named a.txt: the file that was chosen is the file renamed, and no other.
TEST(Win32RenamerNamesTest, ANameEndingInADotOrSpaceIsRenamedAsItself) {
  struct Case {
    const char* name;
    std::string chosen;
    std::string look_alike;  // "" when there is none
  };
  for (const Case& c : {Case{"space", "a.txt ", "a.txt"}, Case{"dot", "b.txt.", "b.txt"},
                        Case{"dot alone", "c.txt.", ""}, Case{"spaces and dots", "d. .", "d"},
                        Case{"look-alike chosen", "e.txt", "e.txt "}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.AddFile(c.chosen, "chosen");
    if (!c.look_alike.empty()) folder.AddFile(c.look_alike, "other");
    ASSERT_TRUE(folder.Has(c.chosen));

    EXPECT_TRUE(MakeNoReplaceRenamer(ListedFolder::Open(folder.path()))
                    ->Rename(c.chosen, "A-000.txt")
                    .ok());

    std::map<std::string, std::string> expected{{"A-000.txt", "file:chosen"}};
    if (!c.look_alike.empty()) expected[c.look_alike] = "file:other";
    EXPECT_EQ(folder.Snapshot(), expected);
  }
}

// Far below the system's temporary folder, past the 260 characters a plain
// path may hold.
TEST(Win32RenamerNamesTest, PathsLongerThanTheOldLimitWork) {
  TempFolder root;
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += (i ? "/" : "") + std::string(30, char('a' + i));
  const std::string folder = root.AddFolder(deep);
  ASSERT_GT(folder.size(), 300u);
  testing::WriteFile(platform::JoinPath(folder, "a.txt"), "a");

  const auto listed = ListedFolder::Open(folder);
  ASSERT_TRUE(listed->ok()) << listed->error();
  EXPECT_EQ(ListFolder(*listed).listing.files, std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(MakeNoReplaceRenamer(listed)->Rename("a.txt", "A-000.txt").ok());
  EXPECT_EQ(testing::Snapshot(folder),
            (std::map<std::string, std::string>{{"A-000.txt", "file:a"}}));
}

// Windows renames by path, so the folder of a run is held without sharing its
// delete: nobody can move, rename or remove it while files are renamed in it.
TEST(Win32ListedFolderTest, TheHeldFolderCannotBeMovedOrRemoved) {
  TempFolder root;
  root.AddFolder("work");
  root.AddFile("work/a.txt", "a");
  {
    const auto held = ListedFolder::Open(root / "work");
    ASSERT_TRUE(held->ok());

    EXPECT_FALSE(MoveFileExW(win32::LongPath(root / "work").c_str(),
                             win32::LongPath(root / "moved").c_str(), 0));
    EXPECT_FALSE(RemoveDirectoryW(win32::LongPath(root / "work").c_str()));
    EXPECT_TRUE(held->IsStillAtItsPath());
    // Its files are renamed as before.
    EXPECT_TRUE(MakeNoReplaceRenamer(held)->Rename("a.txt", "A-000.txt").ok());
  }
  // Let go, it moves.
  EXPECT_TRUE(MoveFileExW(win32::LongPath(root / "work").c_str(),
                          win32::LongPath(root / "moved").c_str(), 0))
      << GetLastError();
  EXPECT_EQ(testing::Snapshot(root / "moved"),
            (std::map<std::string, std::string>{{"A-000.txt", "file:a"}}));
}

TEST(Win32ListedFolderTest, AFolderReplacedAtItsPathIsNoticed) {
  TempFolder root;
  root.AddFolder("work");
  // Between the listing and the run only the identity is kept.
  const auto listed = ListedFolder::Open(root / "work")->Identity();
  EXPECT_TRUE(listed->Reopen()->IsStillAtItsPath());

  ASSERT_TRUE(MoveFileExW(win32::LongPath(root / "work").c_str(),
                          win32::LongPath(root / "moved").c_str(), 0))
      << GetLastError();
  EXPECT_FALSE(listed->Reopen()->IsStillAtItsPath());
  root.AddFolder("work");
  EXPECT_FALSE(listed->Reopen()->IsStillAtItsPath());
  EXPECT_FALSE(MakeNoReplaceRenamer(listed->Reopen())->IsStillAtItsPath());
}

TEST(Win32ListedFolderTest, AFolderThatIsNotThereIsNotOpen) {
  TempFolder root;
  const auto listed = ListedFolder::Open(root / "absent");
  EXPECT_FALSE(listed->ok());
  EXPECT_FALSE(listed->IsStillAtItsPath());
  EXPECT_EQ(ListFolder(*listed).error, listed->error());
}

// Under Wine, what another program of the machine does to the folder, out
// of Windows' view: a Linux shell, which Wine starts as it would a Windows
// program. Empty when the tests do not run under Wine.
std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return {};
  char* unix_path = to_unix(win32::LongPath(path).c_str());
  if (unix_path == nullptr) return {};
  std::string result(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// Runs `script` in a Linux shell inside `folder` and waits until it is done;
// true when it succeeded.
bool RunOnLinux(const TempFolder& folder, const std::string& script) {
  const std::string done = folder / "linux-done";
  const std::string failed = folder / "linux-failed";
  std::wstring command = win32::Wide("/bin/sh -c \"cd '" + UnixPath(folder.path()) + "' && { " +
                                     script + "; } && touch linux-done || touch linux-failed\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine gives no exit status of a Linux process: the script leaves a mark.
  for (int i = 0; i < 1000 && !folder.Has("linux-done") && !folder.Has("linux-failed"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ok = folder.Has("linux-done");
  DeleteFileW(win32::LongPath(done).c_str());
  DeleteFileW(win32::LongPath(failed).c_str());
  return ok;
}

// Does `act` after the first `k` renames of a run, then goes on renaming.
class ActingRenamer final : public engine::FolderRenamer {
 public:
  ActingRenamer(std::unique_ptr<engine::FolderRenamer> real, std::size_t k,
                std::function<void()> act)
      : real_(std::move(real)), left_(k), act_(std::move(act)) {}
  bool IsStillAtItsPath() override { return real_->IsStillAtItsPath(); }
  FileResult Rename(const std::string& from, const std::string& to) override {
    if (left_-- == 0) act_();
    return real_->Rename(from, to);
  }

 private:
  std::unique_ptr<engine::FolderRenamer> real_;
  std::size_t left_;
  std::function<void()> act_;
};

std::vector<std::string> NumberedNames(const char* stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(1000 + i) + ".txt");
  return names;
}

// Past fault: renames went by the folder's path, so a folder replaced from
// outside Windows' view during a run had the files of the new folder renamed.
// The listed folder is moved away and another folder with the same names put
// at its path, between two renames of the run. Nothing outside the listed
// folder is renamed, and every rename that did not happen is told.
TEST(Win32HeldFolderTest, AFolderReplacedDuringTheRunReceivesNoRename) {
  struct Case {
    const char* name;
    bool replacement_has_the_names;
  };
  for (const Case& c : {Case{"same names", true}, Case{"empty", false}}) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    if (UnixPath(root.path()).empty()) GTEST_SKIP() << "needs Wine, to act from the Linux side";
    const std::vector<std::string> names = NumberedNames("IMG_", 40);
    root.AddFolder("work");
    root.AddFolder("other");
    for (const std::string& name : names) {
      root.AddFile("work/" + name, "listed " + name);
      if (c.replacement_has_the_names) root.AddFile("other/" + name, "other " + name);
    }
    const std::map<std::string, std::string> other_before = testing::Snapshot(root / "other");

    const auto folder = ListedFolder::Open(root / "work");
    ASSERT_TRUE(folder->ok());
    bool replaced = false;
    ActingRenamer renamer(MakeNoReplaceRenamer(folder), 10,
                          [&] { replaced = RunOnLinux(root, "mv work moved && mv other work"); });
    engine::ProgressRule progress;
    const engine::RunOutcome outcome = engine::RunRename(
        names, {.extension = "txt", .identifier = "aaa-", .width = "3", .start = "0"}, progress,
        renamer);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(outcome.status, engine::RunStatus::Done);

    // The folder now at the path was never listed: untouched.
    EXPECT_EQ(testing::Snapshot(root / "work"), other_before);
    // The listed one holds every file, renamed or told.
    std::map<std::string, std::string> failed;
    for (const engine::FailedRename& failure : outcome.failures)
      failed[failure.old_name] = failure.new_name;
    const std::map<std::string, std::string> moved = testing::Snapshot(root / "moved");
    EXPECT_EQ(moved.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string new_name =
          "aaa-" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".txt";
      const bool told = failed.contains(names[i]);
      EXPECT_EQ(moved.contains(told ? names[i] : new_name), true) << names[i];
      EXPECT_EQ(moved.contains(told ? new_name : names[i]), false) << names[i];
    }
    EXPECT_GE(names.size() - failed.size(), 10u);
  }
}

// Past fault: under Wine the rename itself goes by the folder's path, so a
// folder replaced between the check of a file's path and its rename took
// that rename, which was told as done. Here the replacement comes inside the
// system's call of one rename in the middle of the run.
struct ReplacedInsideTheCall {
  static inline const TempFolder* root = nullptr;
  static inline int calls_before = 0;
  static inline bool replaced = false;
  static DWORD Rename(HANDLE file, HANDLE folder, std::wstring_view name) {
    if (calls_before-- == 0) replaced = RunOnLinux(*root, "mv work moved && mv other work");
    return win32::SystemRenameCalls().rename_open_file(file, folder, name);
  }
};

TEST(Win32HeldFolderTest, AFolderReplacedInsideARenameKeepsItsNames) {
  TempFolder root;
  if (UnixPath(root.path()).empty()) GTEST_SKIP() << "needs Wine, to act from the Linux side";
  const std::vector<std::string> names = NumberedNames("IMG_", 20);
  root.AddFolder("work");
  root.AddFolder("other");
  for (const std::string& name : names) {
    root.AddFile("work/" + name, "listed " + name);
    root.AddFile("other/" + name, "other " + name);
  }
  const std::map<std::string, std::string> other_before = testing::Snapshot(root / "other");
  const auto folder = ListedFolder::Open(root / "work");
  ASSERT_TRUE(folder->ok());
  ReplacedInsideTheCall::root = &root;
  ReplacedInsideTheCall::calls_before = 5;
  ReplacedInsideTheCall::replaced = false;
  const auto renamer = win32::MakeNoReplaceRenamer(
      folder, win32::RenameCalls{.rename_open_file = ReplacedInsideTheCall::Rename});
  engine::ProgressRule progress;
  const engine::RunOutcome outcome = engine::RunRename(
      names, {.extension = "txt", .identifier = "aaa-", .width = "3", .start = "0"}, progress,
      *renamer);
  ASSERT_TRUE(ReplacedInsideTheCall::replaced);
  ASSERT_EQ(outcome.status, engine::RunStatus::Done);

  EXPECT_EQ(testing::Snapshot(root / "work"), other_before);
  // The five renamed before are in the listed folder with their new names;
  // every other file kept its name there and is told.
  std::set<std::string> told;
  for (const engine::FailedRename& failure : outcome.failures) told.insert(failure.old_name);
  const std::map<std::string, std::string> moved = testing::Snapshot(root / "moved");
  EXPECT_EQ(moved.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string new_name =
        "aaa-0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt";
    EXPECT_EQ(told.contains(names[i]), i >= 5) << names[i];
    EXPECT_TRUE(moved.contains(i < 5 ? new_name : names[i])) << names[i];
  }
}

// Undo removes a name the same way: in the held folder, never in one put at
// its path.
TEST(Win32HeldFolderTest, ANameIsRemovedOnlyInTheHeldFolder) {
  TempFolder root;
  root.AddFolder("work");
  root.AddFile("work/a.txt", "listed");
  root.AddFile("work/b.txt", "listed");
  const auto folder = ListedFolder::Open(root / "work");
  ASSERT_TRUE(folder->ok());

  EXPECT_TRUE(win32::RemoveName(*folder, "a.txt").ok());
  EXPECT_EQ(win32::RemoveName(*folder, "a.txt").error, FileError::NotFound);
  EXPECT_EQ(win32::RemoveName(*folder, "..\\work\\b.txt").error, FileError::InvalidName);
  EXPECT_EQ(testing::Snapshot(root / "work"),
            (std::map<std::string, std::string>{{"b.txt", "file:listed"}}));

  if (UnixPath(root.path()).empty()) GTEST_SKIP() << "needs Wine, to act from the Linux side";
  root.AddFolder("other");
  root.AddFile("other/b.txt", "other");
  ASSERT_TRUE(RunOnLinux(root, "mv work moved && mv other work"));
  EXPECT_FALSE(win32::RemoveName(*folder, "b.txt").ok());
  EXPECT_EQ(root.Content("work/b.txt"), "other");
  EXPECT_EQ(root.Content("moved/b.txt"), "listed");
}

}  // namespace
}  // namespace kestrova::platform
