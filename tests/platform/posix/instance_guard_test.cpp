/*
 * Runs InstanceGuard::Acquire on real temporary folders and checks the state it reports, the lock
 * file it makes and what it leaves untouched. Acquired means the guard holds Kestrova.lock in the
 * given folder, AlreadyRunning that another holder has it, and Unavailable that the folder or the
 * lock file was refused. Rival copies are forked children, which send their state back as an exit
 * code or through a pipe. The lock lasts as long as its guard, so a test keeps the guard in a
 * variable while it probes.
 */
#include "platform/instance_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/row_name.h"
#include "support/temp_folder.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using State = InstanceGuard::State;
using testing::TempFolder;

// What a fresh process gets from the guard.
State StateInAnotherProcess(const std::string& folder) {
  const pid_t child = fork();
  // _exit skips the exit handlers and the buffered output copied from the test process. The state
  // travels as the exit code, which keeps only values from 0 to 255.
  if (child == 0) _exit(int(InstanceGuard::Acquire(folder).state()));
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code to read. This is an EXPECT because an ASSERT cannot
  // be used in a function that returns a value.
  EXPECT_TRUE(WIFEXITED(status));
  return State(WEXITSTATUS(status));
}

// A process that takes the guard and keeps it until it is killed.
struct Holder {
  pid_t pid;
  State state;
};

// Returns only once the child has tried for the guard: the read below waits for the one byte
// written after Acquire, so no sleep is needed. The caller has to end the child with Kill.
Holder HoldInAnotherProcess(const std::string& folder) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const InstanceGuard guard = InstanceGuard::Acquire(folder);
    const char state = char(guard.state());
    if (write(ready[1], &state, 1) != 1) _exit(1);
    // pause returns after a handled signal, hence the loop. The guard never leaves its scope, so
    // only the end of the process frees the lock.
    for (;;) pause();
  }
  // With this end still open, the read would wait forever if the child died before writing.
  // Closed, the read returns 0 and the check fails.
  close(ready[1]);
  char state = -1;
  EXPECT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  return {child, State(state)};
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  // kill only sends the signal. Waiting makes sure that the process is gone, and its lock with it,
  // before the caller goes on.
  waitpid(pid, nullptr, 0);
}

bool IsLockedBySomeone(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A flock belongs to one opening of the file, so this fresh one conflicts even with a guard in
  // the same process. If the lock was free, the probe takes it for a moment and close gives it up.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

class InstanceGuardTest : public ::testing::Test {
 protected:
  TempFolder runtime_;  // mode 0700, owned by this user
};

TEST_F(InstanceGuardTest, RefusesASecondCopyInAnotherProcess) {
  const InstanceGuard first = InstanceGuard::Acquire(runtime_.path());
  ASSERT_EQ(first.state(), State::Acquired) << first.problem();

  EXPECT_EQ(StateInAnotherProcess(runtime_.path()), State::AlreadyRunning);
  EXPECT_EQ(first.state(), State::Acquired);
}

TEST_F(InstanceGuardTest, IsFreeAgainOnceTheHolderIsKilled) {
  const Holder holder = HoldInAnotherProcess(runtime_.path());
  ASSERT_EQ(holder.state, State::Acquired);
  EXPECT_EQ(InstanceGuard::Acquire(runtime_.path()).state(), State::AlreadyRunning);

  Kill(holder.pid);

  EXPECT_EQ(InstanceGuard::Acquire(runtime_.path()).state(), State::Acquired);
}

TEST_F(InstanceGuardTest, HoldsUntilTheLastOwnerOfAMovedGuardEnds) {
  std::optional<InstanceGuard> moved;
  {
    InstanceGuard first = InstanceGuard::Acquire(runtime_.path());
    ASSERT_EQ(first.state(), State::Acquired);
    // The guard moved from ends with this block, and its end must not free the lock that has
    // passed to the new owner.
    moved.emplace(std::move(first));
  }
  EXPECT_EQ(StateInAnotherProcess(runtime_.path()), State::AlreadyRunning);

  // An empty path gives a guard without a lock, so the assignment below can only release one.
  InstanceGuard other = InstanceGuard::Acquire("");
  *moved = std::move(other);  // the assignment gives up the lock it held

  EXPECT_EQ(StateInAnotherProcess(runtime_.path()), State::Acquired);
}

TEST_F(InstanceGuardTest, MakesAPrivateRegularLockFile) {
  // With no mask, the file's mode is the guard's own choice. A mask of 077 would turn a careless
  // 0666 into 0600 and hide it.
  const mode_t old_mask = umask(0);
  const InstanceGuard guard = InstanceGuard::Acquire(runtime_.path());
  umask(old_mask);
  ASSERT_EQ(guard.state(), State::Acquired);

  struct stat st {};
  ASSERT_EQ(lstat((runtime_ / "Kestrova.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(IsLockedBySomeone(runtime_ / "Kestrova.lock"));
}

TEST_F(InstanceGuardTest, NeverFollowsALinkInPlaceOfTheLockFile) {
  const std::string other = runtime_.AddFile("other.txt", "keep");
  // Differs from the lock file's 0600, so a change of mode made through the link would show below.
  ASSERT_EQ(chmod(other.c_str(), 0644), 0);
  ASSERT_EQ(symlink(other.c_str(), (runtime_ / "Kestrova.lock").c_str()), 0);

  const InstanceGuard guard = InstanceGuard::Acquire(runtime_.path());

  EXPECT_EQ(guard.state(), State::Unavailable);
  EXPECT_FALSE(guard.problem().empty());
  EXPECT_EQ(runtime_.Content("other.txt"), "keep");
  struct stat st {};
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(IsLockedBySomeone(other));
}

TEST_F(InstanceGuardTest, NeverCreatesTheTargetOfADanglingLink) {
  // A plain creating open would follow the link and make the missing target.
  ASSERT_EQ(symlink((runtime_ / "made.txt").c_str(), (runtime_ / "Kestrova.lock").c_str()), 0);

  EXPECT_EQ(InstanceGuard::Acquire(runtime_.path()).state(), State::Unavailable);
  EXPECT_FALSE(runtime_.Has("made.txt"));
}

TEST_F(InstanceGuardTest, RefusesALockFileThatIsNoRegularFile) {
  ASSERT_EQ(mkfifo((runtime_ / "Kestrova.lock").c_str(), 0600), 0);

  // A fifo must neither block the start nor serve as the lock.
  EXPECT_EQ(InstanceGuard::Acquire(runtime_.path()).state(), State::Unavailable);
}

TEST_F(InstanceGuardTest, RefusesAFolderInPlaceOfTheLockFile) {
  runtime_.AddFolder("Kestrova.lock");

  EXPECT_EQ(InstanceGuard::Acquire(runtime_.path()).state(), State::Unavailable);
}

// Run as root, so another user's folder is made by handing it over.
TEST_F(InstanceGuardTest, RefusesAFolderOwnedBySomeoneElse) {
  const std::string theirs = runtime_.AddFolder("theirs");
  // Private before it is handed over, so the owner is the only ground left for refusing it.
  ASSERT_EQ(chmod(theirs.c_str(), 0700), 0);
  if (chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot hand a folder over";

  const InstanceGuard guard = InstanceGuard::Acquire(theirs);

  EXPECT_EQ(guard.state(), State::Unavailable);
  EXPECT_FALSE(guard.problem().empty());
  EXPECT_FALSE(runtime_.Has("theirs/Kestrova.lock"));
}

struct UnsafeFolderRow {
  const char* name;
  mode_t mode;   // of the folder made, when made
  bool as_link;  // the runtime path is a link to the folder
  bool made = true;
};
void PrintTo(const UnsafeFolderRow& row, std::ostream* out) {
  *out << row.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the fixture's.
class UnsafeFolderTest : public InstanceGuardTest,
                         public ::testing::WithParamInterface<UnsafeFolderRow> {};

TEST_P(UnsafeFolderTest, IsRefusedAndLeftAlone) {
  const UnsafeFolderRow& row = GetParam();
  const std::string folder = runtime_ / "run";
  if (row.made) {
    runtime_.AddFolder("run");
    // Set by chmod because the process's mask cuts the mode given at creation: under 022, a 0777
    // folder would come out as 0755 and no longer be writable by others.
    ASSERT_EQ(chmod(folder.c_str(), row.mode), 0);
  }
  std::string given = folder;
  if (row.as_link) {
    given = runtime_ / "link";
    ASSERT_EQ(symlink(folder.c_str(), given.c_str()), 0);
  }

  const InstanceGuard guard = InstanceGuard::Acquire(given);

  EXPECT_EQ(guard.state(), State::Unavailable);
  EXPECT_FALSE(guard.problem().empty());
  // Looks in the real folder, so a lock file made through the link would be found as well.
  EXPECT_FALSE(runtime_.Has("run/Kestrova.lock"));
}

// Each row has one ground for refusal. 0770 has the group's write bit and 0702 that of others, the
// sticky bit does not stop others from adding files, and the linked folder is itself private, so
// only the link can count.
INSTANTIATE_TEST_SUITE_P(InstanceGuard, UnsafeFolderTest,
                         ::testing::ValuesIn(std::vector<UnsafeFolderRow>{
                             {"WorldWritable", 0777, false},
                             {"GroupWritable", 0770, false},
                             {"WorldWritableSticky", 01777, false},
                             {"OthersMayWriteOnly", 0702, false},
                             {"LinkToAPrivateFolder", 0700, true},
                             {"Missing", 0, false, false},
                         }),
                         RowName());

TEST(InstanceGuardWithoutFolderTest, IsUnavailable) {
  const InstanceGuard guard = InstanceGuard::Acquire("");

  EXPECT_EQ(guard.state(), State::Unavailable);
  EXPECT_FALSE(guard.problem().empty());
}

}  // namespace
}  // namespace kestrova::platform
