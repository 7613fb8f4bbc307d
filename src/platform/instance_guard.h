#pragma once

#include <string>

namespace kestrova::platform {

// Lets one copy of the program run at a time. On Linux: an exclusive,
// non-blocking lock on "Kestrova.lock" in the user's runtime folder, held
// until the process ends. On Windows: the named mutex "Kestrova" in the
// session's namespace (the runtime folder is not used). The system drops
// either when the process dies, so a crash never blocks the next start.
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
#ifdef _WIN32
  using Native = void*;  // the mutex's handle
#else
  using Native = int;  // the lock file's descriptor
#endif
  InstanceGuard(State state, Native native, std::string problem);

  State state_;
  Native native_;
  std::string problem_;
};

}  // namespace kestrova::platform
