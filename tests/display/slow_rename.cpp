// Preloaded into the program (LD_PRELOAD) by the lane's cases that act on the
// window while a run or an undo is going: each renameat2 first waits
// KESTROVA_TEST_RENAME_DELAY_US microseconds, so that a few files take
// seconds. Built for the tests only; the program itself is unchanged.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);

void Wait() {
  const char* text = std::getenv("KESTROVA_TEST_RENAME_DELAY_US");
  if (text == nullptr) return;
  const long us = std::strtol(text, nullptr, 10);
  if (us <= 0) return;
  timespec left{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) noexcept {
  static const auto real = reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  Wait();
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
