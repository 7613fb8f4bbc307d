/*
 * Owns one Win32 handle and closes it once: INVALID_HANDLE_VALUE is the only mark for empty, and a
 * move or release() puts that mark in the giver, so its destructor closes nothing.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace kestrova::platform::win32 {

// A handle that is closed when its owner goes.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Some Win32 calls report failure as null, others as INVALID_HANDLE_VALUE; folding null into the
  // latter lets Close() and the bool test compare with one value.
  explicit UniqueHandle(HANDLE handle)
      : handle_(handle == nullptr ? INVALID_HANDLE_VALUE : handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~UniqueHandle() { Close(); }

  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace kestrova::platform::win32
