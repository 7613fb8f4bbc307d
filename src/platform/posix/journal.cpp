#include "platform/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/errno_reason.h"
#include "platform/journal_common.h"
#include "platform/posix/listed_folder_handle.h"
#include "platform/posix/unique_fd.h"
#include "platform/renamer.h"

namespace kestrova::platform {
namespace {

using journal::kHeaderReadLimit;
using journal::Quoted;
using journal::Refused;
using posix::FolderFd;
using posix::UniqueFd;

// The journal folder, open, after the same checks as the single-instance
// guard's: ours, and writable by no one else.
struct StateFolder {
  UniqueFd fd;
  std::string path;
  std::string problem;  // empty when fd is usable; also empty when absent
  bool absent = false;
};

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

StateFolder OpenStateFolder(bool create) {
  StateFolder folder;
  folder.path = JournalFolderPath();
  if (folder.path.empty()) {
    folder.problem = "没有可存放撤销记录的文件夹 (neither XDG_STATE_HOME nor HOME is set)";
    return folder;
  }
  if (create && !MakeFolders(folder.path)) {
    folder.problem = Quoted(folder.path) + "：" + ErrnoReason(errno);
    return folder;
  }
  // The folder itself is never a link; the folders above it are the user's own.
  folder.fd = UniqueFd(open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.fd) {
    if (errno == ENOENT && !create) {
      folder.absent = true;
      return folder;
    }
    const int error = errno;
    struct stat link {};
    folder.problem = Quoted(folder.path) + "：" +
                     (lstat(folder.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                          ? std::string("是符号链接 (a symbolic link)")
                          : ErrnoReason(error));
    return folder;
  }
  struct stat st {};
  if (fstat(folder.fd.get(), &st) != 0) {
    folder.problem = Quoted(folder.path) + "：" + ErrnoReason(errno);
  } else if (st.st_uid != geteuid()) {
    folder.problem = Quoted(folder.path) + "：属于其他用户 (owned by another user)";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    folder.problem = Quoted(folder.path) + "：其他用户可以写入 (writable by other users)";
  }
  if (!folder.problem.empty()) folder.fd = UniqueFd();
  return folder;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The journal files, newest first: their names begin with the time.
std::vector<std::string> RunFiles(int folder_fd) {
  std::vector<std::string> names;
  const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (journal::IsRunFileName(name)) names.emplace_back(name);
  }
  closedir(dir);
  return journal::NewestFirst(std::move(names));
}

// Opens a journal file for reading or appending, refusing a link, anything
// that is not a regular file, and a file of another user.
UniqueFd OpenRunFile(int folder_fd, const std::string& name, int flags, std::string& problem) {
  UniqueFd fd(openat(folder_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    problem = errno == ELOOP ? "是符号链接，不是撤销记录 (a symbolic link)" : ErrnoReason(errno);
    return fd;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    problem = ErrnoReason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "不是普通文件 (not a regular file)";
  } else if (st.st_uid != geteuid()) {
    problem = "属于其他用户 (owned by another user)";
  }
  if (!problem.empty()) return UniqueFd();
  return fd;
}

engine::JournalReading ReadRunFile(int folder_fd, const std::string& name, bool header_only) {
  engine::JournalReading reading;
  UniqueFd fd = OpenRunFile(folder_fd, name, O_RDONLY, reading.problem);
  if (!fd) return reading;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    reading.problem = ErrnoReason(errno);
    return reading;
  }
  // The plan of a million files is tens of megabytes: read into room made
  // once, not grown and copied as it comes.
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes(header_only ? std::min(size, kHeaderReadLimit) : size, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read_now = read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now < 0) {
      reading.problem = ErrnoReason(errno);
      return reading;
    }
    if (read_now == 0) break;
    got += static_cast<std::size_t>(read_now);
  }
  bytes.resize(got);
  return engine::DecodeJournal(bytes, header_only);
}

std::string ReadTail(int folder_fd, const std::string& name) {
  std::string problem;
  const UniqueFd fd = OpenRunFile(folder_fd, name, O_RDONLY, problem);
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0) return {};
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string tail(std::min(size, engine::kLastMarkBytes), '\0');
  const ssize_t got =
      pread(fd.get(), tail.data(), tail.size(), static_cast<off_t>(size - tail.size()));
  if (got != static_cast<ssize_t>(tail.size())) return {};
  return tail;
}

// The run file locked as its run holds it; null while someone else holds it.
std::shared_ptr<const void> LockRunFile(int folder_fd, const std::string& name) {
  std::string problem;
  auto fd = std::make_shared<UniqueFd>(OpenRunFile(folder_fd, name, O_RDONLY, problem));
  // A file that cannot be opened cannot be read either, which is told then.
  if (!*fd) return fd;
  if (flock(fd->get(), LOCK_EX | LOCK_NB) == 0) return fd;
  return errno == EWOULDBLOCK ? nullptr : fd;
}

void RemoveIfEmpty(int folder_fd, const std::string& name) {
  std::string problem;
  const UniqueFd fd = OpenRunFile(folder_fd, name, O_RDONLY, problem);
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || st.st_size != 0) return;
  // A run that has just made its file locks it the next moment.
  if (st.st_mtime > std::time(nullptr) - 60) return;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) unlinkat(folder_fd, name.c_str(), 0);
}

std::string AppendMark(int folder_fd, const std::string& name, const std::string& record) {
  std::string problem;
  const UniqueFd fd = OpenRunFile(folder_fd, name, O_WRONLY | O_APPEND, problem);
  if (!fd) return problem;
  if (!WriteAll(fd.get(), record) || fsync(fd.get()) != 0) return ErrnoReason(errno);
  return {};
}

// The folder's names exactly as listed, for an undo: every entry (files,
// folders, hidden names alike), since any of them can hold a name.
class ExactNames final : public engine::ListedNames {
 public:
  explicit ExactNames(int fd) : fd_(fd) {}

  void Read(journal::Pacer& pacer) {
    const int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return;
    }
    while (const dirent* entry = readdir(dir)) {
      pacer.Step();
      Add(entry->d_name);
    }
    closedir(dir);
  }

  // Two entries of one regular file: a case alias is one entry, which the
  // names told apart before this is asked.
  bool AreLinksOfOneFile(const std::string& a, const std::string& b) override {
    struct stat first {
    }, second{};
    return a != b && fstatat(fd_, a.c_str(), &first, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(fd_, b.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino && first.st_nlink >= 2 &&
           S_ISREG(first.st_mode);
  }

 private:
  int fd_;
};

// Whether the folder was made after `time_ns`; false where the file system
// keeps no birth time.
bool BornAfter(int fd, std::int64_t time_ns) {
  struct statx born {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born) != 0 || (born.stx_mask & STATX_BTIME) == 0)
    return false;
  return std::int64_t{born.stx_btime.tv_sec} * 1'000'000'000 + born.stx_btime.tv_nsec > time_ns;
}

// The run's folder at `path`, when that leads to the folder the run renamed in.
std::shared_ptr<const ListedFolder> OpenRunFolder(const engine::JournalRun& run,
                                                  const std::string& path, std::string& problem) {
  auto folder = ListedFolder::Open(path);
  if (!folder->ok()) {
    problem = folder->error() == ENOENT
                  ? "文件夹 " + Quoted(path) + " 已不存在，无法撤销。未改动任何文件。"
                  : "无法打开文件夹 " + Quoted(path) + "：" + ErrnoReason(folder->error()) +
                        "。未改动任何文件。";
  } else if (folder->id().number != run.folder_inode || BornAfter(FolderFd(*folder), run.time_ns)) {
    // A folder made again where the run's was may be given its number again.
    problem = "文件夹 " + Quoted(path) + " 已被移动或替换，无法撤销。未改动任何文件。";
  }
  return problem.empty() ? folder : nullptr;
}

// The run's folder, for its undo: every call relative to its descriptor.
class PosixRunFolder final : public journal::RunFolder {
 public:
  explicit PosixRunFolder(std::shared_ptr<const ListedFolder> folder)
      : folder_(std::move(folder)), renamer_(MakeNoReplaceRenamer(folder_)) {}
  engine::FolderRenamer& Renamer() override { return *renamer_; }
  std::unique_ptr<engine::FolderView> ReadNames(journal::Pacer& pacer) override {
    auto names = std::make_unique<ExactNames>(FolderFd(*folder_));
    names->Read(pacer);
    return names;
  }
  engine::RenameResult RemoveName(const std::string& name) override {
    return unlinkat(FolderFd(*folder_), name.c_str(), 0) == 0 ? engine::RenameResult{}
                                                              : ResultFromErrno(errno);
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

// A run file made new and locked, open for appending the run's marks.
class PosixRunFile final : public journal::RunFile {
 public:
  explicit PosixRunFile(UniqueFd fd) : fd_(std::move(fd)) {}
  std::string Write(std::string_view bytes) override {
    return WriteAll(fd_.get(), bytes) ? std::string() : ErrnoReason(errno);
  }
  std::string Flush() override {
    return fsync(fd_.get()) == 0 ? std::string() : ErrnoReason(errno);
  }

 private:
  UniqueFd fd_;
};

class PosixStore final : public journal::JournalStore {
 public:
  explicit PosixStore(StateFolder state) : state_(std::move(state)) {}
  std::unique_ptr<journal::RunFile> CreateRunFile(const std::string& name,
                                                  std::string& problem) override {
    // Never through a link, never over a file that is there.
    UniqueFd fd(openat(state_.fd.get(), name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      problem = ErrnoReason(errno);
      return nullptr;
    }
    flock(fd.get(), LOCK_EX | LOCK_NB);
    return std::make_unique<PosixRunFile>(std::move(fd));
  }
  std::string FlushFolder() override {
    return fsync(state_.fd.get()) == 0 ? std::string() : ErrnoReason(errno);
  }
  void Remove(const std::string& name) override { unlinkat(state_.fd.get(), name.c_str(), 0); }
  std::string FilePath(const std::string& name) const override { return state_.path + "/" + name; }
  std::vector<std::string> RunFiles() override { return platform::RunFiles(state_.fd.get()); }
  engine::JournalReading Read(const std::string& name, bool header_only) override {
    return ReadRunFile(state_.fd.get(), name, header_only);
  }
  std::string ReadTail(const std::string& name) override {
    return platform::ReadTail(state_.fd.get(), name);
  }
  std::string Append(const std::string& name, const std::string& record) override {
    return AppendMark(state_.fd.get(), name, record);
  }
  std::shared_ptr<const void> Lock(const std::string& name) override {
    return LockRunFile(state_.fd.get(), name);
  }
  bool ProcessIsGone(const engine::JournalRun& run) override {
    return run.pid <= 0 || (kill(static_cast<pid_t>(run.pid), 0) != 0 && errno == ESRCH);
  }
  void RemoveIfEmpty(const std::string& name) override {
    platform::RemoveIfEmpty(state_.fd.get(), name);
  }
  std::unique_ptr<journal::RunFolder> OpenRunFolder(const engine::JournalRun& run,
                                                    const std::string& path,
                                                    std::string& problem) override {
    auto folder = platform::OpenRunFolder(run, path, problem);
    if (!folder) return nullptr;
    return std::make_unique<PosixRunFolder>(std::move(folder));
  }

 private:
  StateFolder state_;
};

}  // namespace

std::int64_t journal::CurrentProcessId() {
  return getpid();
}

std::string JournalFolderPath() {
  // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kestrova";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/kestrova";
  return {};
}

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder,
                                                   KeepAlive keep_alive) {
  return journal::MakeRunJournal(
      folder,
      [](std::string& problem) -> std::unique_ptr<journal::JournalStore> {
        StateFolder state = OpenStateFolder(true);
        if (!state.fd) {
          problem = state.problem;
          return nullptr;
        }
        return std::make_unique<PosixStore>(std::move(state));
      },
      std::move(keep_alive));
}

UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive, Planning planning) {
  UndoOffer none;
  struct stat wanted {};
  const bool wanted_ok = stat(folder.c_str(), &wanted) == 0;
  const bool exists = wanted_ok || errno != ENOENT;
  StateFolder state = OpenStateFolder(false);
  if (state.absent) {
    if (!exists) {
      none.state = UndoOffer::State::Problem;
      none.problem = "文件夹 " + Quoted(folder) + " 不存在。";
    }
    return none;
  }
  if (!state.fd) {
    none.state = UndoOffer::State::Problem;
    none.problem = "无法读取撤销记录：" + state.problem;
    return none;
  }
  PosixStore store(std::move(state));
  // By its path, or by the folder itself wherever it has been moved since. A
  // folder made after the run is not the run's, whatever number it was
  // given: a removed folder's inode number is soon another folder's. Where
  // the file system keeps no birth time, only the path tells.
  struct statx born {};
  const bool born_known = wanted_ok &&
                          statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &born) == 0 &&
                          (born.stx_mask & STATX_BTIME) != 0;
  const std::int64_t born_ns =
      born_known ? std::int64_t{born.stx_btime.tv_sec} * 1'000'000'000 + born.stx_btime.tv_nsec : 0;
  const journal::WantedFolder wanted_folder{
      .path = folder,
      .exists = exists,
      .is_run_folder =
          [&](const engine::JournalRun& run) {
            return run.folder == folder ||
                   (born_known && born_ns <= run.time_ns && run.folder_device == wanted.st_dev &&
                    run.folder_inode == wanted.st_ino);
          },
  };
  return journal::FindLastRun(store, wanted_folder, keep_alive, planning);
}

UndoOffer FindCutShortRun(const KeepAlive& keep_alive) {
  StateFolder state = OpenStateFolder(false);
  if (!state.fd) return {};
  PosixStore store(std::move(state));
  return journal::FindCutShortRun(store, keep_alive);
}

UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive) {
  StateFolder state = OpenStateFolder(false);
  if (!state.fd) {
    UndoResult result;
    result.problem = "无法读取撤销记录：" + state.problem;
    return result;
  }
  PosixStore store(std::move(state));
  return journal::CarryOutUndo(store, offer, keep_alive);
}

std::string KeepNames(const UndoOffer& offer) {
  StateFolder state = OpenStateFolder(false);
  if (!state.fd) return state.problem;
  PosixStore store(std::move(state));
  return journal::KeepNames(store, offer);
}

}  // namespace kestrova::platform
