#include "platform/journal_system.h"

#include <windows.h>
// After windows.h, which it needs; it brings the known folders too.
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/visible_text.h"
#include "platform/paths.h"
#include "platform/renamer.h"
#include "platform/win32/long_path.h"
#include "platform/win32/renamer_seam.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace kestrova::platform {
namespace {

using engine::Quoted;
using win32::LongPath;
using win32::Narrow;
using win32::UniqueHandle;

// The one table from the system's error codes to what the user is told,
// the renamer's.
std::string SystemReason(DWORD error) {
  return engine::ReasonText(win32::ResultFromError(error));
}

bool IsNotFoundError(DWORD error) {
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

std::int64_t Nanoseconds(const FILETIME& time) {
  constexpr std::uint64_t kEpochIn100ns = 116444736000000000ull;  // 1601 to 1970
  const std::uint64_t since_1601 = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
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

}  // namespace

std::string JournalFolderPath() {
  const std::string base = LocalAppData();
  return base.empty() ? std::string() : JoinPath(JoinPath(base, "Kestrova"), "journal");
}

namespace journal {

// Its two folders of ours are held open without delete sharing, so neither
// can be renamed or replaced while it is in use; the local application data
// folder above them is the user's own.
struct Folder {
  UniqueHandle ours;
  UniqueHandle handle;
  std::string path;
  std::string FilePath(const std::string& name) const { return JoinPath(path, name); }
};
struct File {
  UniqueHandle handle;
};
void Close::operator()(Folder* folder) const {
  delete folder;
}
void Close::operator()(File* file) const {
  delete file;
}

OpenedFolder OpenFolder(bool create) {
  OpenedFolder opened;
  const std::string base = LocalAppData();
  if (base.empty()) {
    opened.problem = "没有可存放撤销记录的文件夹 (no local application data folder)";
    return opened;
  }
  auto folder = std::make_unique<Folder>();
  const std::string ours = JoinPath(base, "Kestrova");
  folder->path = opened.path = JoinPath(ours, "journal");
  for (const std::string& part : {ours, folder->path}) {
    if (create && !CreateDirectoryW(LongPath(part).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      opened.problem = Quoted(part) + "：" + SystemReason(GetLastError());
      return opened;
    }
    UniqueHandle handle = OpenEntry(part, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!handle) {
      const DWORD error = GetLastError();
      opened.absent = !create && IsNotFoundError(error);
      if (!opened.absent) opened.problem = Quoted(part) + "：" + SystemReason(error);
      return opened;
    }
    if (const std::string unfit = UnfitEntry(handle.get(), true); !unfit.empty()) {
      opened.problem = Quoted(part) + "：" + unfit;
      return opened;
    }
    (part == ours ? folder->ours : folder->handle) = std::move(handle);
  }
  opened.folder.reset(folder.release());
  return opened;
}

std::vector<std::string> ListNames(Folder& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      FindFirstFileExW(LongPath(folder.FilePath("*")).c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Narrow(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

FileHandle CreateLocked(Folder& folder, const std::string& name, std::string& problem) {
  // Never through a link, never over a file that is there.
  UniqueHandle file(CreateFileW(LongPath(folder.FilePath(name)).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    problem = SystemReason(GetLastError());
    return nullptr;
  }
  LockRun(file.get());
  return FileHandle(new File{std::move(file)});
}

FileHandle OpenExisting(Folder& folder, const std::string& name, bool append,
                        std::string& problem) {
  UniqueHandle file = OpenEntry(folder.FilePath(name), append ? GENERIC_WRITE : GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!file) {
    problem = SystemReason(GetLastError());
    return nullptr;
  }
  problem = UnfitEntry(file.get(), false);
  if (!problem.empty()) return nullptr;
  if (append && !SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END)) {
    problem = SystemReason(GetLastError());
    return nullptr;
  }
  return FileHandle(new File{std::move(file)});
}

std::string Write(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.handle.get(), bytes.data(), chunk, &written, nullptr))
      return SystemReason(GetLastError());
    bytes.remove_prefix(written);
  }
  return {};
}

std::string Flush(File& file) {
  return FlushFileBuffers(file.handle.get()) ? std::string() : SystemReason(GetLastError());
}

// A file's name is on the disk once the file is flushed.
std::string FlushFolder(Folder&) {
  return {};
}

std::string ReadAt(File& file, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + got;
    at.Offset = DWORD(from);
    at.OffsetHigh = DWORD(from >> 32);
    DWORD read_now = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!ReadFile(file.handle.get(), out.data() + got, chunk, &read_now, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      out.clear();
      return SystemReason(GetLastError());
    }
    if (read_now == 0) break;
    got += read_now;
  }
  out.resize(got);
  return {};
}

std::uint64_t SizeOf(File& file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file.handle.get(), &size) ? std::uint64_t(size.QuadPart) : 0;
}

std::int64_t ModifiedNs(File& file) {
  FILETIME written{};
  return GetFileTime(file.handle.get(), nullptr, nullptr, &written) ? Nanoseconds(written) : 0;
}

Locking Lock(File& file) {
  if (LockRun(file.handle.get())) return Locking::Locked;
  return GetLastError() == ERROR_LOCK_VIOLATION ? Locking::HeldElsewhere : Locking::Failed;
}

void Remove(Folder& folder, const std::string& name) {
  DeleteFileW(LongPath(folder.FilePath(name)).c_str());
}

std::int64_t CurrentProcessId() {
  return GetCurrentProcessId();
}

bool ProcessIsGone(std::int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<DWORD>::max()) return true;
  const HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
  // No such process; any other refusal (access denied) is a process that runs.
  if (opened == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const UniqueHandle process(opened);
  return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// Windows reads "\\" and ":" in a name as a folder or a stream.
std::string_view RefusedInNames() {
  return "\\:";
}

FolderNow DescribeFolder(const std::string& path) {
  FolderNow now;
  now.volume_id_is_stable = true;
  now.folder = ListedFolder::Open(path);
  now.exists = now.folder->ok() || !IsNotFoundError(DWORD(now.folder->error()));
  const UniqueHandle entry =
      OpenEntry(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (entry && GetFileInformationByHandle(entry.get(), &info))
    now.born_ns = Nanoseconds(info.ftCreationTime);
  return now;
}

Volume VolumeOf(const ListedFolder& folder) {
  // NTFS and ReFS keep a file's index for its life; FAT and exFAT number
  // files by where their entries are.
  Volume volume;
  wchar_t file_system[MAX_PATH + 1] = {};
  const UniqueHandle entry =
      OpenEntry(folder.path(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (entry && GetVolumeInformationByHandleW(entry.get(), nullptr, 0, nullptr, nullptr, nullptr,
                                             file_system, MAX_PATH + 1)) {
    const std::wstring_view name = file_system;
    volume.numbers_kept = name == L"NTFS" || name == L"ReFS";
  }
  return volume;
}

engine::FileIdentity IdentifyEntry(const ListedFolder& folder, const std::string& name) {
  using Kind = engine::FileIdentity::Kind;
  engine::FileIdentity identity;
  const UniqueHandle entry = OpenEntry(JoinPath(folder.path(), name), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!entry || !GetFileInformationByHandle(entry.get(), &info)) return identity;
  identity.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::Link
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? Kind::Other
                                                                              : Kind::Regular;
  identity.number = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modified_ns = Nanoseconds(info.ftLastWriteTime);
  // No birth time: the file index holds a use count, so a number is never
  // given again, and Wine reports the last change as the creation time.
  return identity;
}

void ReadEntryNames(const ListedFolder& folder, Pacer& pacer, engine::ListedNames& names) {
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      FindFirstFileExW(LongPath(JoinPath(folder.path(), "*")).c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    pacer.Step();
    names.Add(Narrow(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

bool AreLinksOfOneFile(const ListedFolder& folder, const std::string& a, const std::string& b) {
  const auto information = [&folder](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    const UniqueHandle file = OpenEntry(JoinPath(folder.path(), name), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return file && GetFileInformationByHandle(file.get(), &info);
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return information(a, first) && information(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow && first.nNumberOfLinks >= 2 &&
         (first.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Through the held folder, as the renames go.
engine::FileResult RemoveEntry(const ListedFolder& folder, const std::string& name) {
  return win32::RemoveName(folder, name);
}

std::string ErrorReason(int error) {
  return SystemReason(DWORD(error));
}

bool IsNotFound(int error) {
  return IsNotFoundError(DWORD(error));
}

}  // namespace journal
}  // namespace kestrova::platform
