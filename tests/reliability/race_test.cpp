// Another process creating the run's new names while the run goes on: on a
// FUSE folder that refuses the no-replace flag, with files of another user
// and the run made as an unprivileged user, and on the last-resort path of a
// file system without hard links, with and without a delay injected before
// the rename. No file may be replaced, and every failure must be reported.
// KESTROVA_RACE_FILES (200) and KESTROVA_RACE_PAUSE_US (2000) set the number
// of files and the longer pause of the last-resort race.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/progress_rule.h"
#include "engine/rename_run.h"
#include "engine/selection.h"
#include "other_process.h"
#include "platform/listing.h"
#include "platform/posix/renamer_seam.h"
#include "platform/renamer.h"
#include "support/name_listing.h"
#include "support/temp_folder.h"

extern char** environ;

namespace kestrova::reliability {
namespace {

using engine::FileError;
using kestrova::testing::Snapshot;
using kestrova::testing::WriteFile;

// The texts of every run here: A-000.txt, A-001.txt, ...

const engine::RunRequest kRequest{
    .extension = "txt", .identifier = "A-", .width = "3", .start = "0"};

std::string FileName(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03d.txt", prefix, i);
  return name;
}

// Runs a program to its end; its exit status, or -1 when it could not run.
int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another process that keeps creating the given names as new files (never
// over an existing one) until it is told to stop, and logs each it created.
// `pace`: a pause before each attempt, to keep step with a slow run.
class NameCreator : public kestrova::testing::OtherProcess {
 public:
  NameCreator(const std::string& folder, std::vector<std::string> names, const std::string& log,
              useconds_t pace = 0)
      : OtherProcess([&](Signals& signals) {
          std::ofstream created(log);
          for (;;) {
            for (const std::string& name : names) {
              if (pace > 0) usleep(pace);
              const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
              if (fd >= 0) {
                const bool written = write(fd, "intruder", 8) == 8;
                close(fd);
                if (written) created << name << std::endl;
              }
              signals.Begun();
              if (signals.StopAsked()) return;
            }
          }
        }) {}
};

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What became of the files: how many were replaced (their content gone), and
// whether each one that kept its old name was reported.
struct Tally {
  int replaced = 0;
  int unreported = 0;
  int leftovers = 0;  // empty files: placeholders left behind
};

Tally Count(const std::string& folder, int files, const std::vector<std::string>& created,
            const std::map<std::string, FileError>& failures) {
  Tally tally;
  const auto after = Snapshot(folder);
  std::multiset<std::string> contents;
  for (const auto& [name, content] : after) {
    contents.insert(content);
    if (content == "file:") ++tally.leftovers;
  }
  for (int i = 0; i < files; ++i) {
    if (contents.count("file:original " + std::to_string(i)) != 1) ++tally.replaced;
    const std::string old_name = FileName("f", i);
    const auto kept = after.find(old_name);
    if (kept != after.end() && !failures.contains(old_name)) ++tally.unreported;
  }
  for (const std::string& name : created) {
    const auto it = after.find(name);
    if (it == after.end() || it->second != "file:intruder") ++tally.replaced;
  }
  return tally;
}

// ------------------------------------------------------- a real FUSE folder

// A bindfs mount of `source` on `target`, taken down whatever happens.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = Spawn({"bindfs", "-o", "allow_other", source, target}) == 0;
  }
  ~BindMount() {
    if (mounted_ && Spawn({"umount", target_}) != 0) Spawn({"umount", "-l", target_});
  }
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

// The run as the window makes it, in a child process that has become `uid`;
// its failures by old name.
std::map<std::string, FileError> RunAs(uid_t uid, gid_t gid, const std::string& folder) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    alarm(20);  // a hung file system ends the child, not the suite
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(3);
    }
    const auto listed = platform::ListedFolder::Open(folder);
    platform::ListingResult listing = platform::ListFolder(*listed);
    std::sort(listing.listing.files.begin(), listing.listing.files.end());
    // The run's own files: names the other process has made meanwhile are not.
    std::vector<std::string> selected = testing::NameListing(listing.listing.files).Chosen("txt");
    std::erase_if(selected, [](const std::string& name) { return !name.starts_with('f'); });
    engine::ProgressRule bar;
    const auto renamer = platform::MakeNoReplaceRenamer(listed);
    const engine::RunOutcome outcome = engine::RunRename(selected, kRequest, bar, *renamer);
    std::ostringstream report;
    report << static_cast<int>(outcome.status) << "\n";
    for (const engine::FailedRename& f : outcome.failures)
      report << f.old_name << " " << static_cast<int>(f.result.error) << "\n";
    const std::string text = report.str();
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run as uid " << uid;
  std::istringstream in(text);
  int run_status = -1;
  in >> run_status;
  EXPECT_EQ(run_status, static_cast<int>(engine::RunStatus::Done));
  std::map<std::string, FileError> failures;
  std::string name;
  for (int error; in >> name >> error;) failures[name] = static_cast<FileError>(error);
  return failures;
}

// Half the files are another user's (root's, read-only to nobody): a link to
// them is refused with EPERM under fs.protected_hardlinks, which must be
// reported, not taken for a file system without links. The other half are
// nobody's own and go the link way, racing the other process for each name.
TEST(RaceOnAFuseFolder, AsAnotherUserNothingIsReplacedAndEachFailureReported) {
  if (access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to two users and run as nobody";
  const passwd* nobody = getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;

  testing::TempFolder base;
  chmod(base.path().c_str(), 0755);
  const std::string source = base.AddFolder("source");
  const std::string mount = base.AddFolder("mount");
  chmod(source.c_str(), 0777);
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = source + "/" + FileName("f", i);
    WriteFile(path, "original " + std::to_string(i));
    chmod(path.c_str(), 0644);
    if (i % 2 == 1) {
      ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
    }
  }

  const BindMount bind(source, mount);
  if (!bind.mounted()) GTEST_SKIP() << "bindfs could not mount a FUSE folder here";
  std::vector<std::string> targets;
  for (int i = kFiles - 1; i >= 0; --i) targets.push_back(FileName("A-", i));
  NameCreator creator(mount, targets, base / "created");
  ASSERT_TRUE(creator.started());

  const auto failures = RunAs(uid, gid, mount);
  creator.Stop();

  const std::vector<std::string> created = Lines(base / "created");
  const Tally tally = Count(source, kFiles, created, failures);
  const auto refused = std::count_if(failures.begin(), failures.end(), [](const auto& failure) {
    return failure.second == FileError::PermissionDenied;
  });
  std::cout << "  FUSE folder as nobody: " << kFiles << " files, " << created.size()
            << " names created by the other process, " << failures.size() << " failures reported ("
            << refused << " links refused), files replaced: " << tally.replaced << "\n";
  EXPECT_EQ(tally.replaced, 0);
  EXPECT_EQ(tally.unreported, 0);
  EXPECT_EQ(tally.leftovers, 0);
  // A name taken already is found before the link is refused.
  int others_reported = 0;
  for (const auto& [name, error] : failures) {
    const bool others = (name[3] - '0') % 2 == 0;  // f000.txt: the last digit tells
    if (others) {
      ++others_reported;
      EXPECT_TRUE(error == FileError::PermissionDenied || error == FileError::TargetExists)
          << name << " " << static_cast<int>(error);
    } else {
      EXPECT_EQ(error, FileError::TargetExists) << name;
    }
  }
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int links_protected = 1;
  setting >> links_protected;
  // Unprotected, nobody could link root's files and, in a folder open to all, drop their old names.
  if (links_protected != 0) {
    EXPECT_EQ(others_reported, kFiles / 2) << "none of root's files can be renamed by nobody";
  }
}

// --------------------------------------------------- the last-resort path

// A file system without the no-replace flag and without hard links, through
// the seam, with an optional pause before the rename over the placeholder.
useconds_t pause_before_rename = 0;

int NoFlag(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}
int NoLinks(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}
int SlowRenameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  if (pause_before_rename > 0) usleep(pause_before_rename);
  return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}
int Openat(int dirfd, const char* path, int flags, mode_t mode) {
  return ::openat(dirfd, path, flags, mode);
}
bool LinksProtected() {
  return true;
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

class LastResortRace : public ::testing::TestWithParam<useconds_t> {};

TEST_P(LastResortRace, ReplacesNothing) {
  const int files = EnvNumber("KESTROVA_RACE_FILES", 200);
  pause_before_rename = GetParam();
  testing::TempFolder base;
  const std::string work = base.AddFolder("work");
  std::vector<std::string> selected;
  std::vector<std::string> targets;
  for (int i = 0; i < files; ++i) {
    selected.push_back(FileName("f", i));
    WriteFile(work + "/" + selected.back(), "original " + std::to_string(i));
    targets.push_back(FileName("A-", i));
  }
  const platform::posix::RenameCalls calls{
      .renameat2 = NoFlag,
      .linkat = NoLinks,
      .unlinkat = ::unlinkat,
      .fstatat = ::fstatat,
      .openat = Openat,
      .renameat = SlowRenameat,
      .hardlinks_protected = LinksProtected,
  };
  const auto renamer =
      platform::posix::MakeNoReplaceRenamer(platform::ListedFolder::Open(work), calls);
  engine::ProgressRule bar;

  NameCreator creator(work, targets, base / "created", pause_before_rename);
  ASSERT_TRUE(creator.started());
  const engine::RunOutcome outcome = engine::RunRename(selected, kRequest, bar, *renamer);
  creator.Stop();

  std::map<std::string, FileError> failures;
  for (const engine::FailedRename& f : outcome.failures) failures[f.old_name] = f.result.error;
  const std::vector<std::string> created = Lines(base / "created");
  const Tally tally = Count(work, files, created, failures);
  std::cout << "  pause " << pause_before_rename << " us: " << files << " files, " << created.size()
            << " names created by the other process, " << failures.size()
            << " failures reported, files replaced: " << tally.replaced << "\n";
  EXPECT_EQ(tally.replaced, 0);
  EXPECT_EQ(tally.unreported, 0);
  EXPECT_EQ(tally.leftovers, 0);
  for (const auto& [name, error] : failures) EXPECT_EQ(error, FileError::TargetExists) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Race, LastResortRace,
    ::testing::Values(0u, static_cast<useconds_t>(EnvNumber("KESTROVA_RACE_PAUSE_US", 2000))),
    [](const auto& row) { return std::string(row.param == 0 ? "NoPause" : "Pause"); });

}  // namespace
}  // namespace kestrova::reliability
