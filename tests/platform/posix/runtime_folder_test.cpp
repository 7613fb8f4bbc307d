#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;
using testing::TempFolder;

// Sets an environment variable (or unsets it, for nullptr) while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string old_;
};

TEST(RuntimeFolder, IsTheSessionsOwnWhenThereIsOne) {
  TempFolder session;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", session.path().c_str());
  EXPECT_EQ(RuntimeFolder(), session.path());
}

// Without a login session: a folder of the program's own in TMPDIR.
struct PrivateCase {
  const char* name;
  // What is in the folder's place before; the folder's path is given.
  std::function<void(const std::string&)> before;
  bool usable;
};

const PrivateCase kPrivateCases[] = {
    {"MadeWhenMissing", [](const std::string&) {}, true},
    {"KeptWhenThere", [](const std::string& path) { mkdir(path.c_str(), 0700); }, true},
    {"NarrowedWhenOthersMayEnter",
     [](const std::string& path) {
       mkdir(path.c_str(), 0700);
       chmod(path.c_str(), 0777);
     },
     true},
    {"RefusedWhenALink",
     [](const std::string& path) {
       mkdir((path + "-elsewhere").c_str(), 0700);
       symlink((path + "-elsewhere").c_str(), path.c_str());
     },
     false},
    {"RefusedWhenAFile", [](const std::string& path) { close(creat(path.c_str(), 0600)); }, false},
};

class PrivateRuntimeFolder : public ::testing::TestWithParam<PrivateCase> {};

TEST_P(PrivateRuntimeFolder, IsMadeForThisUserAlone) {
  TempFolder temporary;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
  const std::string expected = temporary / ("kestrova-runtime-" + std::to_string(geteuid()));
  GetParam().before(expected);

  const std::string folder = RuntimeFolder();
  if (!GetParam().usable) {
    EXPECT_EQ(folder, "");
    return;
  }
  EXPECT_EQ(folder, expected);
  struct stat status {};
  ASSERT_EQ(lstat(folder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, geteuid());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateRuntimeFolder, ::testing::ValuesIn(kPrivateCases),
                         RowName());

// A folder of that name made by another user beforehand is never used: they
// could take the guard's lock first or listen in the program's place.
TEST(PrivateRuntimeFolder, AnotherUsersFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempFolder temporary;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
  const std::string path = temporary / "kestrova-runtime-0";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(RuntimeFolder(), "");
}

// As an ordinary user (nobody), in a shared temporary folder: a folder of
// that user's own, 0700.
TEST(PrivateRuntimeFolder, AnOrdinaryUserGetsAFolderOfTheirOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  TempFolder temporary;
  ASSERT_EQ(chmod(temporary.path().c_str(), 01777), 0);
  const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(RuntimeFolder() == temporary / "kestrova-runtime-65534" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat folder {};
  ASSERT_EQ(lstat((temporary / "kestrova-runtime-65534").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, 65534u);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace kestrova::platform
