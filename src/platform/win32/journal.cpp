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
  return engine::DecodeJournal(bytes, header_only);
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

void Prune(const StateFolder& state) {
  for (const std::string& name : journal::BeyondKept(RunFiles(state)))
    DeleteFileW(LongPath(state.FilePath(name)).c_str());
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool ProcessIsGone(const engine::JournalRun& run) {
  if (run.pid <= 0 || run.pid > std::numeric_limits<DWORD>::max()) return true;
  const HANDLE opened =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(run.pid));
  // No such process; any other refusal (access denied) is a process that runs.
  if (opened == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const UniqueHandle process(opened);
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return true;
  // A process started after the plan was written only has the number again.
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return false;
  constexpr std::uint64_t kEpochIn100ns = 116444736000000000ull;  // 1601 to 1970
  const std::uint64_t since_1601 =
      (std::uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return since_1601 > kEpochIn100ns &&
         std::int64_t((since_1601 - kEpochIn100ns) * 100) > run.time_ns;
}

// The folder's files by name. Letter case does not tell two names apart on
// Windows, but the journal's names are exact: a name found only under
// another case (or as a short name) is not the journal's name, so that two
// names differing only in case are never taken for one file under both
// names (the undo would then remove the one name it has).
class FolderByPath final : public engine::FolderView {
 public:
  explicit FolderByPath(std::string path) : path_(std::move(path)) {}
  std::optional<engine::FileId> Find(const std::string& name) override {
    if (name.empty() ||
        name.find_first_of(std::string_view("\\/:*?\"<>|\0", 10)) != std::string::npos)
      return std::nullopt;
    const std::string path = JoinPath(path_, name);
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileExW(LongPath(path).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(find);
    if (Narrow(data.cFileName) != name) return std::nullopt;
    const UniqueHandle file =
        OpenEntry(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    BY_HANDLE_FILE_INFORMATION info{};
    // A file there whose identity cannot be read is like no other file.
    if (!file || !GetFileInformationByHandle(file.get(), &info))
      return engine::FileId{std::numeric_limits<std::uint64_t>::max(), ++unknown_};
    return engine::FileId{info.dwVolumeSerialNumber,
                          (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

 private:
  std::string path_;
  std::uint64_t unknown_ = 0;
};

class Win32RunFolder final : public journal::RunFolder {
 public:
  explicit Win32RunFolder(std::shared_ptr<const ListedFolder> folder)
      : folder_(std::move(folder)),
        view_(folder_->path()),
        renamer_(MakeNoReplaceRenamer(folder_)) {}
  engine::FolderView& View() override { return view_; }
  engine::FolderRenamer& Renamer() override { return *renamer_; }
  void RemoveName(const std::string& name) override {
    DeleteFileW(LongPath(JoinPath(folder_->path(), name)).c_str());
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  FolderByPath view_;
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

// The run's folder, when its path still leads to the folder the run renamed in.
std::shared_ptr<const ListedFolder> OpenRunFolder(const engine::JournalRun& run,
                                                  std::string& problem) {
  auto folder = ListedFolder::Open(run.folder);
  if (!folder->ok()) {
    const DWORD error = DWORD(folder->error());
    problem = IsNotFound(error)
                  ? "文件夹 " + Quoted(run.folder) + " 已不存在，无法撤销。未改动任何文件。"
                  : "无法打开文件夹 " + Quoted(run.folder) + "：" + SystemReason(error) +
                        "。未改动任何文件。";
  } else if (folder->volume_serial() != run.folder_device ||
             folder->file_index() != run.folder_inode || !folder->IsStillAtItsPath()) {
    problem = "文件夹 " + Quoted(run.folder) + " 已被移动或替换，无法撤销。未改动任何文件。";
  }
  return problem.empty() ? folder : nullptr;
}

class Win32Store final : public journal::JournalStore {
 public:
  explicit Win32Store(const StateFolder& state) : state_(state) {}
  std::string FilePath(const std::string& name) const override { return state_.FilePath(name); }
  std::vector<std::string> RunFiles() override { return platform::RunFiles(state_); }
  engine::JournalReading Read(const std::string& name, bool header_only) override {
    return ReadRunFile(state_, name, header_only);
  }
  std::string Append(const std::string& name, const std::string& record) override {
    return AppendMark(state_, name, record);
  }
  bool ProcessIsGone(const engine::JournalRun& run) override {
    return platform::ProcessIsGone(run);
  }
  std::unique_ptr<journal::RunFolder> OpenRunFolder(const engine::JournalRun& run,
                                                    std::string& problem) override {
    auto folder = platform::OpenRunFolder(run, problem);
    if (!folder) return nullptr;
    return std::make_unique<Win32RunFolder>(std::move(folder));
  }

 private:
  const StateFolder& state_;
};

class JournalWriter final : public engine::RunJournal {
 public:
  explicit JournalWriter(std::shared_ptr<const ListedFolder> folder) : folder_(std::move(folder)) {}

  std::optional<std::string> Begin(engine::RunPlan& plan) override {
    if (!folder_ || !folder_->ok()) return Refused("文件夹无法打开");
    state_ = OpenStateFolder(true);
    if (!state_.ok()) return Refused(state_.problem);
    engine::JournalRun header;
    header.folder = folder_->path();
    header.folder_device = folder_->volume_serial();
    header.folder_inode = folder_->file_index();
    header.time_ns = journal::RunTimeAfter(RunFiles(state_), NowNs());
    header.pid = GetCurrentProcessId();
    name_ = journal::RunFileName(header.time_ns, header.pid);

    std::string bytes;
    engine::EncodePlan(bytes, header, plan);
    const std::string path = state_.FilePath(name_);
    // Never through a link, never over a file that is there.
    file_ = UniqueHandle(
        CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_) return Refused(Quoted(path) + "：" + SystemReason(GetLastError()));
    // The plan is on the disk before any rename.
    if (!WriteAll(file_.get(), bytes) || !FlushFileBuffers(file_.get())) {
      const DWORD error = GetLastError();
      file_ = UniqueHandle();
      DeleteFileW(LongPath(path).c_str());
      return Refused(Quoted(path) + "：" + SystemReason(error));
    }
    return std::nullopt;
  }

  // Written at once, so that a run killed later still knows it; not flushed.
  void Failed(std::size_t index) override {
    if (file_) WriteAll(file_.get(), engine::EncodeFailed(index));
  }

  void Finished(std::size_t failed_count) override {
    if (!file_) return;
    WriteAll(file_.get(), engine::EncodeFinished(failed_count, true));
    FlushFileBuffers(file_.get());
    file_ = UniqueHandle();
    Prune(state_);
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  StateFolder state_;
  std::string name_;
  UniqueHandle file_;
};

}  // namespace

std::string JournalFolderPath() {
  const std::string base = LocalAppData();
  return base.empty() ? std::string() : JoinPath(JoinPath(base, "Kestrova"), "journal");
}

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder) {
  return std::make_unique<JournalWriter>(std::move(folder));
}

UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive) {
  UndoOffer none;
  const StateFolder state = OpenStateFolder(false);
  if (state.absent) return none;
  if (!state.ok()) {
    none.state = UndoOffer::State::Problem;
    none.problem = "无法读取撤销记录：" + state.problem;
    return none;
  }
  // The same path (letter case aside), or the same folder by another path.
  const auto wanted = ListedFolder::Open(folder);
  Win32Store store(state);
  return journal::FindLastRun(
      store,
      [&](const engine::JournalRun& run) {
        if (SamePath(NormalisedFolder(folder), NormalisedFolder(run.folder))) return true;
        if (!wanted->ok()) return false;
        const auto theirs = ListedFolder::Open(run.folder);
        return theirs->ok() && theirs->volume_serial() == wanted->volume_serial() &&
               theirs->file_index() == wanted->file_index();
      },
      keep_alive);
}

UndoOffer FindCutShortRun() {
  const StateFolder state = OpenStateFolder(false);
  if (!state.ok()) return {};
  Win32Store store(state);
  return journal::FindCutShortRun(store);
}

UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive) {
  const StateFolder state = OpenStateFolder(false);
  if (!state.ok()) {
    UndoResult result;
    result.problem = "无法读取撤销记录：" + state.problem;
    return result;
  }
  Win32Store store(state);
  return journal::CarryOutUndo(store, offer, keep_alive);
}

std::string KeepNames(const UndoOffer& offer) {
  const StateFolder state = OpenStateFolder(false);
  if (!state.ok()) return state.problem;
  Win32Store store(state);
  return journal::KeepNames(store, offer);
}

}  // namespace kestrova::platform
