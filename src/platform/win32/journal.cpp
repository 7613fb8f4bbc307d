#include "platform/journal.h"

#include <windows.h>
// After windows.h, which it needs; it brings the known folders too.
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/journal_common.h"
#include "platform/paths.h"
#include "platform/renamer.h"
#include "platform/win32/long_path.h"
#include "platform/win32/renamer_seam.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace {

using journal::kHeaderReadLimit;
using journal::Quoted;
using journal::Refused;
using win32::LongPath;
using win32::Narrow;
using win32::UniqueHandle;
using win32::Wide;

std::string SystemReason(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "磁盘已满";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "没有权限";
    case ERROR_WRITE_PROTECT:
      return "文件系统只读";
    default:
      return win32::SystemMessage(error);
  }
}

bool IsNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The entry itself, never what a reparse point (a link, a junction) leads to.
UniqueHandle OpenEntry(const std::string& path, DWORD access, DWORD share) {
  return UniqueHandle(CreateFileW(LongPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
}

// Why the open entry is not what the journal may use, or empty.
std::string UnfitEntry(HANDLE handle, bool folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return SystemReason(GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return "是重解析点（链接），不能使用 (a reparse point)";
  const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !is_folder) return "不是文件夹 (not a folder)";
  if (!folder && is_folder) return "不是普通文件 (not a regular file)";
  return {};
}

std::string LocalAppData() {
  // The process's own value first, which Windows sets from the same known
  // folder, so that a test can give the journal a place of its own.
  std::wstring value(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), DWORD(value.size()));
  if (length > 0 && length < value.size()) {
    value.resize(length);
    const std::string path = Narrow(value);
    if (RootLength(path) > 0) return NormalisedFolder(path);
  }
  PWSTR known = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known)))
    path = Narrow(known);
  CoTaskMemFree(known);
  return RootLength(path) > 0 ? NormalisedFolder(path) : std::string();
}

// The journal folder, open. Its two folders of ours are held open without
// delete sharing, so neither can be renamed or replaced while it is in use;
// the local application data folder above them is the user's own.
struct StateFolder {
  UniqueHandle ours;
  UniqueHandle handle;
  std::string path;
  std::string problem;  // empty when usable; also empty when absent
  bool absent = false;

  bool ok() const { return static_cast<bool>(handle); }
  std::string FilePath(const std::string& name) const { return JoinPath(path, name); }
};

StateFolder OpenStateFolder(bool create) {
  StateFolder folder;
  const std::string base = LocalAppData();
  if (base.empty()) {
    folder.problem = "没有可存放撤销记录的文件夹 (no local application data folder)";
    return folder;
  }
  const std::string ours = JoinPath(base, "Kestrova");
  folder.path = JoinPath(ours, "journal");
  for (const std::string& part : {ours, folder.path}) {
    if (create && !CreateDirectoryW(LongPath(part).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      folder.problem = Quoted(part) + "：" + SystemReason(GetLastError());
      return folder;
    }
    UniqueHandle handle = OpenEntry(part, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!handle) {
      const DWORD error = GetLastError();
      folder.absent = !create && IsNotFound(error);
      if (!folder.absent) folder.problem = Quoted(part) + "：" + SystemReason(error);
      return folder;
    }
    if (const std::string unfit = UnfitEntry(handle.get(), true); !unfit.empty()) {
      folder.problem = Quoted(part) + "：" + unfit;
      return folder;
    }
    (part == ours ? folder.ours : folder.handle) = std::move(handle);
  }
  return folder;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The journal files, newest first: their names begin with the time.
std::vector<std::string> RunFiles(const StateFolder& state) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      FindFirstFileExW(LongPath(state.FilePath("run-*.journal")).c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Narrow(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return journal::NewestFirst(std::move(names));
}

// A journal file for reading or appending, refusing a reparse point and a folder.
UniqueHandle OpenRunFile(const StateFolder& state, const std::string& name, DWORD access,
                         std::string& problem) {
  UniqueHandle file = OpenEntry(state.FilePath(name), access, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!file) {
    problem = SystemReason(GetLastError());
    return file;
  }
  problem = UnfitEntry(file.get(), false);
  if (!problem.empty()) return UniqueHandle();
  return file;
}

engine::JournalReading ReadRunFile(const StateFolder& state, const std::string& name,
                                   bool header_only) {
  engine::JournalReading reading;
  const UniqueHandle file = OpenRunFile(state, name, GENERIC_READ, reading.problem);
  if (!file) return reading;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      reading.problem = SystemReason(GetLastError());
      return reading;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    if (header_only && bytes.size() >= kHeaderReadLimit) break;
  }
  // Windows reads "\\" and ":" in a name as a folder or a stream.
  return engine::DecodeJournal(bytes, header_only, "\\:");
}

std::string AppendMark(const StateFolder& state, const std::string& name,
                       const std::string& record) {
  std::string problem;
  const UniqueHandle file = OpenRunFile(state, name, GENERIC_WRITE, problem);
  if (!file) return problem;
  if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END) ||
      !WriteAll(file.get(), record) || !FlushFileBuffers(file.get()))
    return SystemReason(GetLastError());
  return {};
}

// When the entry was made, in nanoseconds since 1970; 0 when unknown.
std::int64_t CreatedNs(const std::string& path) {
  const UniqueHandle entry =
      OpenEntry(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!entry || !GetFileInformationByHandle(entry.get(), &info)) return 0;
  constexpr std::uint64_t kEpochIn100ns = 116444736000000000ull;  // 1601 to 1970
  const std::uint64_t since_1601 =
      (std::uint64_t(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
  return since_1601 > kEpochIn100ns ? std::int64_t((since_1601 - kEpochIn100ns) * 100) : 0;
}

// The region a run locks while it renames and an undo while it undoes: far
// past any journal's data, so that the lock never stands in a reader's way.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool LockRun(HANDLE file) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where);
}

std::string ReadTail(const StateFolder& state, const std::string& name) {
  std::string problem;
  const UniqueHandle file = OpenRunFile(state, name, GENERIC_READ, problem);
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return {};
  const auto length = static_cast<std::size_t>(size.QuadPart);
  std::string tail(std::min(length, engine::kLastMarkBytes), '\0');
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length - tail.size());
  DWORD got = 0;
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
      !ReadFile(file.get(), tail.data(), DWORD(tail.size()), &got, nullptr) || got != tail.size())
    return {};
  return tail;
}

std::shared_ptr<const void> LockRunFile(const StateFolder& state, const std::string& name) {
  std::string problem;
  auto file = std::make_shared<UniqueHandle>(OpenRunFile(state, name, GENERIC_READ, problem));
  // A file that cannot be opened cannot be read either, which is told then.
  if (!*file) return file;
  if (LockRun(file->get())) return file;
  return GetLastError() == ERROR_LOCK_VIOLATION ? nullptr : file;
}

void RemoveIfEmpty(const StateFolder& state, const std::string& name) {
  {
    std::string problem;
    const UniqueHandle file = OpenRunFile(state, name, GENERIC_READ, problem);
    LARGE_INTEGER size{};
    FILETIME written{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart != 0 ||
        !GetFileTime(file.get(), nullptr, nullptr, &written) || !LockRun(file.get()))
      return;
    // A run that has just made its file locks it the next moment.
    FILETIME now_file{};
    GetSystemTimeAsFileTime(&now_file);
    const auto ticks = [](const FILETIME& t) {
      return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    if (ticks(written) + 60ull * 10'000'000 > ticks(now_file)) return;
  }
  DeleteFileW(LongPath(state.FilePath(name)).c_str());
}

// The folder's names exactly as listed. Letter case does not tell two names
// apart on Windows, but the journal's names are exact: a name found only
// under another case (or as a short name) is not the journal's name.
class ExactNames final : public engine::ListedNames {
 public:
  explicit ExactNames(std::string path) : path_(std::move(path)) {}

  void Read(journal::Pacer& pacer) {
    WIN32_FIND_DATAW data{};
    const HANDLE find =
        FindFirstFileExW(LongPath(JoinPath(path_, "*")).c_str(), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      pacer.Step();
      Add(Narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }

  bool AreLinksOfOneFile(const std::string& a, const std::string& b) override {
    if (a == b) return false;
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return Identify(a, first) && Identify(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow && first.nNumberOfLinks >= 2 &&
           (first.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

 private:
  bool Identify(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    const UniqueHandle file =
        OpenEntry(JoinPath(path_, name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return file && GetFileInformationByHandle(file.get(), &info);
  }

  std::string path_;
};

class Win32RunFolder final : public journal::RunFolder {
 public:
  explicit Win32RunFolder(std::shared_ptr<const ListedFolder> folder)
      : folder_(std::move(folder)), renamer_(MakeNoReplaceRenamer(folder_)) {}
  engine::FolderRenamer& Renamer() override { return *renamer_; }
  std::unique_ptr<engine::FolderView> ReadNames(journal::Pacer& pacer) override {
    auto names = std::make_unique<ExactNames>(folder_->path());
    names->Read(pacer);
    return names;
  }
  engine::RenameResult RemoveName(const std::string& name) override {
    return DeleteFileW(LongPath(JoinPath(folder_->path(), name)).c_str())
               ? engine::RenameResult{}
               : win32::ResultFromError(GetLastError());
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

// The run's folder at `path`, when that leads to the folder the run renamed in.
std::shared_ptr<const ListedFolder> OpenRunFolder(const engine::JournalRun& run,
                                                  const std::string& path, std::string& problem) {
  auto folder = ListedFolder::Open(path);
  if (!folder->ok()) {
    const DWORD error = DWORD(folder->error());
    problem = IsNotFound(error) ? "文件夹 " + Quoted(path) + " 已不存在，无法撤销。未改动任何文件。"
                                : "无法打开文件夹 " + Quoted(path) + "：" + SystemReason(error) +
                                      "。未改动任何文件。";
  } else if (folder->id().volume != run.folder_device || folder->id().number != run.folder_inode ||
             !folder->IsStillAtItsPath()) {
    // NTFS numbers a folder made again where the run's was anew (the index
    // holds a use count), so the index alone tells; its creation time would
    // not, as Wine reports the time of the last change there.
    problem = "文件夹 " + Quoted(path) + " 已被移动或替换，无法撤销。未改动任何文件。";
  }
  return problem.empty() ? folder : nullptr;
}

// A run file made new and locked, open for appending the run's marks.
class Win32RunFile final : public journal::RunFile {
 public:
  explicit Win32RunFile(UniqueHandle file) : file_(std::move(file)) {}
  std::string Write(std::string_view bytes) override {
    return WriteAll(file_.get(), bytes) ? std::string() : SystemReason(GetLastError());
  }
  std::string Flush() override {
    return FlushFileBuffers(file_.get()) ? std::string() : SystemReason(GetLastError());
  }

 private:
  UniqueHandle file_;
};

class Win32Store final : public journal::JournalStore {
 public:
  explicit Win32Store(StateFolder state) : state_(std::move(state)) {}
  std::unique_ptr<journal::RunFile> CreateRunFile(const std::string& name,
                                                  std::string& problem) override {
    // Never through a link, never over a file that is there.
    UniqueHandle file(CreateFileW(LongPath(state_.FilePath(name)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
      problem = SystemReason(GetLastError());
      return nullptr;
    }
    LockRun(file.get());
    return std::make_unique<Win32RunFile>(std::move(file));
  }
  // A file's name is on the disk once the file is flushed.
  std::string FlushFolder() override { return {}; }
  void Remove(const std::string& name) override {
    DeleteFileW(LongPath(state_.FilePath(name)).c_str());
  }
  std::string FilePath(const std::string& name) const override { return state_.FilePath(name); }
  std::vector<std::string> RunFiles() override { return platform::RunFiles(state_); }
  engine::JournalReading Read(const std::string& name, bool header_only) override {
    return ReadRunFile(state_, name, header_only);
  }
  std::string ReadTail(const std::string& name) override {
    return platform::ReadTail(state_, name);
  }
  std::string Append(const std::string& name, const std::string& record) override {
    return AppendMark(state_, name, record);
  }
  std::shared_ptr<const void> Lock(const std::string& name) override {
    return LockRunFile(state_, name);
  }
  bool ProcessIsGone(const engine::JournalRun& run) override {
    if (run.pid <= 0 || run.pid > std::numeric_limits<DWORD>::max()) return true;
    const HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, DWORD(run.pid));
    // No such process; any other refusal (access denied) is a process that runs.
    if (opened == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const UniqueHandle process(opened);
    return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
  }
  void RemoveIfEmpty(const std::string& name) override { platform::RemoveIfEmpty(state_, name); }
  std::unique_ptr<journal::RunFolder> OpenRunFolder(const engine::JournalRun& run,
                                                    const std::string& path,
                                                    std::string& problem) override {
    auto folder = platform::OpenRunFolder(run, path, problem);
    if (!folder) return nullptr;
    return std::make_unique<Win32RunFolder>(std::move(folder));
  }

 private:
  StateFolder state_;
};

}  // namespace

std::int64_t journal::CurrentProcessId() {
  return GetCurrentProcessId();
}

std::string JournalFolderPath() {
  const std::string base = LocalAppData();
  return base.empty() ? std::string() : JoinPath(JoinPath(base, "Kestrova"), "journal");
}

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder,
                                                   KeepAlive keep_alive) {
  return journal::MakeRunJournal(
      folder,
      [](std::string& problem) -> std::unique_ptr<journal::JournalStore> {
        StateFolder state = OpenStateFolder(true);
        if (!state.ok()) {
          problem = state.problem;
          return nullptr;
        }
        return std::make_unique<Win32Store>(std::move(state));
      },
      std::move(keep_alive));
}

UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive, Planning planning) {
  UndoOffer none;
  const DWORD attributes = GetFileAttributesW(LongPath(folder).c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES || !IsNotFound(GetLastError());
  StateFolder state = OpenStateFolder(false);
  if (state.absent || !state.ok()) {
    if (!state.absent) {
      none.state = UndoOffer::State::Problem;
      none.problem = "无法读取撤销记录：" + state.problem;
    } else if (!exists) {
      none.state = UndoOffer::State::Problem;
      none.problem = "文件夹 " + Quoted(folder) + " 不存在。";
    }
    return none;
  }
  // The same path (letter case aside), or the folder itself wherever it has
  // been moved since. A folder made after the run is not the run's, whatever
  // file index it was given: a removed folder's index is soon another's.
  const auto wanted = ListedFolder::Open(folder);
  const std::int64_t born_ns = CreatedNs(folder);
  Win32Store store(std::move(state));
  const journal::WantedFolder wanted_folder{
      .path = folder,
      .exists = exists,
      .is_run_folder =
          [&](const engine::JournalRun& run) {
            if (SamePath(NormalisedFolder(folder), NormalisedFolder(run.folder))) return true;
            return wanted->ok() && born_ns != 0 && born_ns <= run.time_ns &&
                   run.folder_device == wanted->id().volume &&
                   run.folder_inode == wanted->id().number;
          },
  };
  return journal::FindLastRun(store, wanted_folder, keep_alive, planning);
}

UndoOffer FindCutShortRun(const KeepAlive& keep_alive) {
  StateFolder state = OpenStateFolder(false);
  if (!state.ok()) return {};
  Win32Store store(std::move(state));
  return journal::FindCutShortRun(store, keep_alive);
}

UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive) {
  StateFolder state = OpenStateFolder(false);
  if (!state.ok()) {
    UndoResult result;
    result.problem = "无法读取撤销记录：" + state.problem;
    return result;
  }
  Win32Store store(std::move(state));
  return journal::CarryOutUndo(store, offer, keep_alive);
}

std::string KeepNames(const UndoOffer& offer) {
  StateFolder state = OpenStateFolder(false);
  if (!state.ok()) return state.problem;
  Win32Store store(std::move(state));
  return journal::KeepNames(store, offer);
}

}  // namespace kestrova::platform
