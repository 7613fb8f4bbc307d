#pragma once

#include <string>

namespace kestrova::platform {

// Lets one copy of the program run at a time: an exclusive, non-blocking lock
// on "Kestrova.lock" in the user's runtime folder, held until the process
// ends. The kernel drops the lock when the process dies, so a crash never
// blocks the next start.
class InstanceGuard {
 public:
  enum class State {
    Acquired,        // this process is the one copy
    AlreadyRunning,  // another process holds the lock
    Unavailable,     // no safe place for the lock; run without a guard
  };

  static InstanceGuard Acquire(const std::string& runtime_folder);

  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  State state() const { return state_; }
  // Why the guard is unavailable, for a line on standard error.
  const std::string& problem() const { return problem_; }

 private:
  InstanceGuard(State state, int fd, std::string problem);

  State state_;
  int fd_;
  std::string problem_;
};

}  // namespace kestrova::platform
