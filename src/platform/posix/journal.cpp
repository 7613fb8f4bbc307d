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
#include <string_view>

#include "platform/journal_common.h"
#include "platform/posix/errno_reason.h"
#include "platform/posix/unique_fd.h"
#include "platform/renamer.h"

namespace kestrova::platform {
namespace {

using journal::kHeaderReadLimit;
using journal::Quoted;
using journal::Refused;
using posix::ErrnoReason;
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
    folder.problem = Quoted(folder.path) + "：" + ErrnoReason(errno);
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
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reading.problem = ErrnoReason(errno);
      return reading;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (header_only && bytes.size() >= kHeaderReadLimit) break;
  }
  return engine::DecodeJournal(bytes, header_only);
}

std::string AppendMark(int folder_fd, const std::string& name, const std::string& record) {
  std::string problem;
  const UniqueFd fd = OpenRunFile(folder_fd, name, O_WRONLY | O_APPEND, problem);
  if (!fd) return problem;
  if (!WriteAll(fd.get(), record) || fsync(fd.get()) != 0) return ErrnoReason(errno);
  return {};
}

void Prune(int folder_fd) {
  for (const std::string& name : journal::BeyondKept(RunFiles(folder_fd)))
    unlinkat(folder_fd, name.c_str(), 0);
}

bool ProcessIsGone(std::int64_t pid) {
  return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Whether the run that writes this journal has gone. Its process holds the
// file locked from before its first rename to after its last, so the lock
// tells, not the process id: after a restart that id may be another
// process's. A journal that cannot be opened falls back on the id.
bool RunIsGone(int state_fd, const engine::JournalRun& run) {
  const std::string name = journal::RunFileName(run.time_ns, run.pid);
  const UniqueFd file(
      openat(state_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return ProcessIsGone(run.pid);
  if (flock(file.get(), LOCK_SH | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK;
}

class FolderByDescriptor final : public engine::FolderView {
 public:
  explicit FolderByDescriptor(int fd) : fd_(fd) {}
  std::optional<engine::FileId> Find(const std::string& name) override {
    struct stat st {};
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return engine::FileId{st.st_dev, st.st_ino};
  }

 private:
  int fd_;
};

// The run's folder, when its path still leads to the folder the run renamed in.
std::shared_ptr<const ListedFolder> OpenRunFolder(const engine::JournalRun& run,
                                                  std::string& problem) {
  auto folder = ListedFolder::Open(run.folder);
  struct stat st {};
  if (!folder->ok()) {
    problem = folder->error() == ENOENT
                  ? "文件夹 " + Quoted(run.folder) + " 已不存在，无法撤销。未改动任何文件。"
                  : "无法打开文件夹 " + Quoted(run.folder) + "：" + ErrnoReason(folder->error()) +
                        "。未改动任何文件。";
  } else if (fstat(folder->fd(), &st) != 0 || st.st_ino != run.folder_inode) {
    problem = "文件夹 " + Quoted(run.folder) + " 已被移动或替换，无法撤销。未改动任何文件。";
  }
  return problem.empty() ? folder : nullptr;
}

bool SameFolder(const std::string& path, const struct stat& wanted, bool wanted_ok,
                const engine::JournalRun& run) {
  if (path == run.folder) return true;
  struct stat st {};
  return wanted_ok && stat(run.folder.c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
         st.st_ino == wanted.st_ino;
}

// The run's folder, for its undo: every call relative to its descriptor.
class PosixRunFolder final : public journal::RunFolder {
 public:
  explicit PosixRunFolder(std::shared_ptr<const ListedFolder> folder)
      : folder_(std::move(folder)), view_(folder_->fd()), renamer_(MakeNoReplaceRenamer(folder_)) {}
  engine::FolderView& View() override { return view_; }
  engine::FolderRenamer& Renamer() override { return *renamer_; }
  void RemoveName(const std::string& name) override { unlinkat(folder_->fd(), name.c_str(), 0); }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  FolderByDescriptor view_;
  std::unique_ptr<engine::FolderRenamer> renamer_;
};

class PosixStore final : public journal::JournalStore {
 public:
  explicit PosixStore(const StateFolder& state) : state_(state) {}
  std::string FilePath(const std::string& name) const override { return state_.path + "/" + name; }
  std::vector<std::string> RunFiles() override { return platform::RunFiles(state_.fd.get()); }
  engine::JournalReading Read(const std::string& name, bool header_only) override {
    return ReadRunFile(state_.fd.get(), name, header_only);
  }
  std::string Append(const std::string& name, const std::string& record) override {
    return AppendMark(state_.fd.get(), name, record);
  }
  bool ProcessIsGone(const engine::JournalRun& run) override {
    return RunIsGone(state_.fd.get(), run);
  }
  std::unique_ptr<journal::RunFolder> OpenRunFolder(const engine::JournalRun& run,
                                                    std::string& problem) override {
    auto folder = platform::OpenRunFolder(run, problem);
    if (!folder) return nullptr;
    return std::make_unique<PosixRunFolder>(std::move(folder));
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
    if (!state_.fd) return Refused(state_.problem);
    engine::JournalRun header;
    header.folder = folder_->path();
    struct stat st {};
    if (fstat(folder_->fd(), &st) == 0) {
      header.folder_device = st.st_dev;
      header.folder_inode = st.st_ino;
    }
    header.time_ns = journal::RunTimeAfter(RunFiles(state_.fd.get()),
                                           std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    header.pid = getpid();
    name_ = journal::RunFileName(header.time_ns, header.pid);
    const char* name = name_.c_str();

    std::string bytes;
    engine::EncodePlan(bytes, header, plan);
    // Never through a link, never over a file that is there.
    file_ = UniqueFd(
        openat(state_.fd.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_) return Refused(Quoted(state_.path + "/" + name_) + "：" + ErrnoReason(errno));
    // Held until the run ends: while it is, the run is still going.
    flock(file_.get(), LOCK_EX | LOCK_NB);
    // The plan is on the disk, and so is its name in the folder, before any rename.
    if (!WriteAll(file_.get(), bytes) || fsync(file_.get()) != 0 || fsync(state_.fd.get()) != 0) {
      const int error = errno;
      file_ = UniqueFd();
      unlinkat(state_.fd.get(), name, 0);
      return Refused(Quoted(state_.path + "/" + name_) + "：" + ErrnoReason(error));
    }
    return std::nullopt;
  }

  // Written at once, so that a run killed later still knows it; not flushed.
  void Failed(std::size_t index) override { WriteAll(file_.get(), engine::EncodeFailed(index)); }

  void Finished(std::size_t failed_count) override {
    WriteAll(file_.get(), engine::EncodeFinished(failed_count, true));
    fsync(file_.get());
    file_ = UniqueFd();
    Prune(state_.fd.get());
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
  StateFolder state_;
  std::string name_;
  UniqueFd file_;
};

}  // namespace

std::string JournalFolderPath() {
  // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kestrova";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/kestrova";
  return {};
}

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder) {
  return std::make_unique<JournalWriter>(std::move(folder));
}

UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive) {
  UndoOffer none;
  const StateFolder state = OpenStateFolder(false);
  if (state.absent) return none;
  if (!state.fd) {
    none.state = UndoOffer::State::Problem;
    none.problem = "无法读取撤销记录：" + state.problem;
    return none;
  }
  struct stat wanted {};
  const bool wanted_ok = stat(folder.c_str(), &wanted) == 0;
  PosixStore store(state);
  return journal::FindLastRun(
      store,
      [&](const engine::JournalRun& run) { return SameFolder(folder, wanted, wanted_ok, run); },
      keep_alive);
}

UndoOffer FindCutShortRun() {
  const StateFolder state = OpenStateFolder(false);
  if (!state.fd) return {};
  PosixStore store(state);
  return journal::FindCutShortRun(store);
}

UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive) {
  const StateFolder state = OpenStateFolder(false);
  if (!state.fd) {
    UndoResult result;
    result.problem = "无法读取撤销记录：" + state.problem;
    return result;
  }
  PosixStore store(state);
  return journal::CarryOutUndo(store, offer, keep_alive);
}

std::string KeepNames(const UndoOffer& offer) {
  const StateFolder state = OpenStateFolder(false);
  if (!state.fd) return state.problem;
  PosixStore store(state);
  return journal::KeepNames(store, offer);
}

}  // namespace kestrova::platform
