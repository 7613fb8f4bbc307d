#include "platform/instance_guard.h"

#include <windows.h>

#include <utility>

#include "platform/win32/wide.h"

namespace kestrova::platform {

// The mutex is made in the session's own namespace (no "Global\" prefix), not
// owned: its existence is the guard, and the system closes the handle when
// the process ends, a crash included.
InstanceGuard InstanceGuard::Acquire(const std::string& /*runtime_folder*/) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Kestrova");
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    // The name taken by another kind of object, or access denied: run unguarded.
    return {State::Unavailable, nullptr, "named mutex Kestrova: error " + std::to_string(error)};
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return {State::AlreadyRunning, nullptr, {}};
  }
  return {State::Acquired, mutex, {}};
}

InstanceGuard::InstanceGuard(State state, Native native, std::string problem)
    : state_(state), native_(native), problem_(std::move(problem)) {}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : state_(other.state_),
      native_(std::exchange(other.native_, nullptr)),
      problem_(std::move(other.problem_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (native_ != nullptr) CloseHandle(native_);
    state_ = other.state_;
    native_ = std::exchange(other.native_, nullptr);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  if (native_ != nullptr) CloseHandle(native_);
}

}  // namespace kestrova::platform
