/*
 * Lets one process at a time hold an flock on a file in the runtime folder. Acquire checks the
 * folder through an open descriptor, opens the lock file relative to it and tries the lock without
 * waiting. On success the returned object owns the locked descriptor until it is destroyed or
 * assigned over; other outcomes carry -1. The file stays on disk afterwards, so its presence alone
 * doesn't mean that a copy is running.
 */
#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errno_reason.h"

namespace kestrova::platform {
namespace {

constexpr const char* kLockName = "Kestrova.lock";

std::string Because(const std::string& what, int error) {
  return what + ": " + EnglishErrnoText(error);
}

// Closes a descriptor unless it is handed on.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor doesn't close the descriptor just handed over.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

InstanceGuard InstanceGuard::Acquire(const std::string& runtime_folder) {
  if (runtime_folder.empty()) return {State::Unavailable, -1, "no runtime folder"};

  const Descriptor folder(
      open(runtime_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return {State::Unavailable, -1, Because(runtime_folder, errno)};

  // Anyone else who can write there could take the lock first or swap the file.
  struct stat folder_stat {};
  // Checked on the open descriptor, not the path, so the folder examined is the one openat uses
  // below.
  if (fstat(folder.get(), &folder_stat) != 0) {
    return {State::Unavailable, -1, Because(runtime_folder, errno)};
  }
  if (folder_stat.st_uid != geteuid()) {
    return {State::Unavailable, -1, runtime_folder + ": owned by another user"};
  }
  // Mode 0755 passes (0755 & 0022 is 0); 0770 leaves 0020 and is refused.
  if ((folder_stat.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {State::Unavailable, -1, runtime_folder + ": writable by other users"};
  }

  // Used only in messages; the file is opened by name relative to the checked folder.
  const std::string lock_path = runtime_folder + "/" + kLockName;
  // O_NOFOLLOW: a link in place of the lock file is refused (ELOOP), never followed.
  // O_NONBLOCK: opening something that is not a regular file must not wait.
  Descriptor lock(openat(folder.get(), kLockName,
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (lock.get() < 0) return {State::Unavailable, -1, Because(lock_path, errno)};

  struct stat lock_stat {};
  if (fstat(lock.get(), &lock_stat) != 0) {
    return {State::Unavailable, -1, Because(lock_path, errno)};
  }
  if (!S_ISREG(lock_stat.st_mode)) {
    return {State::Unavailable, -1, lock_path + ": not a regular file"};
  }

  int locked;
  // A signal can interrupt the call, which is then repeated; LOCK_NB makes a held lock fail with
  // EWOULDBLOCK at once.
  do {
    locked = flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno == EWOULDBLOCK) return {State::AlreadyRunning, -1, {}};
    return {State::Unavailable, -1, Because(lock_path, errno)};
  }
  // Without release(), the local's destructor would close the descriptor and drop the lock on
  // return.
  return {State::Acquired, lock.release(), {}};
}

InstanceGuard::InstanceGuard(State state, Native native, std::string problem)
    : state_(state), native_(native), problem_(std::move(problem)) {}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : state_(other.state_),
      native_(std::exchange(other.native_, -1)),
      problem_(std::move(other.problem_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up before the other's is taken over.
    if (native_ >= 0) close(native_);
    state_ = other.state_;
    native_ = std::exchange(other.native_, -1);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

// Closing the descriptor drops the lock.
InstanceGuard::~InstanceGuard() {
  if (native_ >= 0) close(native_);
}

}  // namespace kestrova::platform
