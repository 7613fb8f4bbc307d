#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace kestrova::platform {
namespace {

constexpr const char* kChildVariable = "KESTROVA_GUARD_CHILD";

// Runs this test program again as a second process that only takes the
// guard (the case below) and tells by its exit code what it found.
InstanceGuard::State StateInAnotherProcess() {
  wchar_t program[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=GuardChild.TakesTheGuardAndTellsWhatItFound";
  SetEnvironmentVariableA(kChildVariable, "1");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  if (!started) {
    ADD_FAILURE() << "CreateProcessW: " << GetLastError();
    return InstanceGuard::State::Unavailable;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<InstanceGuard::State>(code);
}

TEST(GuardChild, TakesTheGuardAndTellsWhatItFound) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by the two-process test only";
  const InstanceGuard guard = InstanceGuard::Acquire({});
  std::exit(static_cast<int>(guard.state()));
}

// One case only: the guard is the session's, so two cases running at once
// would meet each other's copies.
TEST(Win32InstanceGuardTest, OneCopyAtATimeAcrossProcesses) {
  {
    InstanceGuard first = InstanceGuard::Acquire({});
    ASSERT_EQ(first.state(), InstanceGuard::State::Acquired);
    EXPECT_EQ(StateInAnotherProcess(), InstanceGuard::State::AlreadyRunning);
    // The first copy is not affected by the second one's attempt, and a
    // guard handed on is still held.
    const InstanceGuard moved = std::move(first);
    EXPECT_EQ(StateInAnotherProcess(), InstanceGuard::State::AlreadyRunning);
  }
  // Once the first copy has let go, a new one starts normally.
  EXPECT_EQ(StateInAnotherProcess(), InstanceGuard::State::Acquired);
}

}  // namespace
}  // namespace kestrova::platform
