// Undo that cannot be turned against its user: journals that someone else
// wrote, journals that cannot be read, two undos at once, and what --undo
// prints. Real folders, the journal on disk, the program's --undo.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/journal.h"
#include "platform/journal_system.h"
#include "support/journal_bytes.h"
#include "support/row_name.h"
#include "undo_fixture.h"

namespace kestrova {
namespace {

using kestrova::testing::RowName;
using platform::UndoOffer;

class UndoTrust : public Undo {
 protected:
  // A finished run of `renames` in the test's folder, with sound checksums,
  // as another program could write it; the newest run there.
  fs::path WriteJournal(std::vector<engine::PlannedRename> renames, std::int64_t time_ns = 0,
                        const std::string& folder_path = {}) {
    engine::JournalRun header;
    header.folder = folder_path.empty() ? folder_.string() : folder_path;
    struct stat st {};
    EXPECT_EQ(stat(folder_.c_str(), &st), 0);
    header.folder_id = {st.st_dev, st.st_ino};
    header.time_ns = time_ns != 0 ? time_ns : NextTime();
    header.pid = 1;
    // As an earlier build wrote it: names alone, with no file's identity.
    std::string bytes = kestrova::testing::EncodedPlanOfEarlierBuild(header, renames);
    bytes += engine::EncodeFinished(0, true);
    fs::create_directories(state_ / "kestrova");
    fs::permissions(state_ / "kestrova", fs::perms::owner_all);
    const fs::path path = state_ / "kestrova" / JournalName(header.time_ns);
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  static std::string JournalName(std::int64_t time_ns) {
    char name[64];
    std::snprintf(name, sizeof name, "run-%020lld-1.journal", static_cast<long long>(time_ns));
    return name;
  }
  // Later than every run written so far.
  std::int64_t NextTime() {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    last_time_ = std::max(last_time_ + 1000, now);
    return last_time_;
  }

  std::int64_t last_time_ = 0;
};

struct CraftedJournal {
  const char* name;
  std::vector<engine::PlannedRename> renames;
};
void PrintTo(const CraftedJournal& row, std::ostream* out) {
  *out << row.name;
}

class CraftedJournalTest : public UndoTrust,
                           public ::testing::WithParamInterface<CraftedJournal> {};

// Sound checksums and names that reach past the folder, name nothing, or
// would have undo remove a file: the journal is told as damaged, and nothing
// in the folder or beside it is touched, through the window's way in and
// through --undo.
TEST_P(CraftedJournalTest, IsReportedDamagedAndNeverActedOn) {
  const fs::path root = root_->path();
  fs::create_directories(root / "other");
  std::ofstream(root / "victim.txt") << "beside the folder";
  std::ofstream(root / "other" / "v2.txt") << "in another folder";
  fs::create_directory_symlink(root / "other", folder_ / "link");
  for (const char* name : {"keep.txt", "a.txt", "b.txt"}) std::ofstream(folder_ / name) << name;
  WriteJournal(GetParam().renames);
  const Files before = Snapshot(root_->path());

  const UndoOffer offer = platform::FindLastRun(folder_.string());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("无法使用"), std::string::npos) << offer.problem;
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("无法使用"), std::string::npos) << result.output;

  EXPECT_EQ(Snapshot(root_->path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, CraftedJournalTest,
    ::testing::ValuesIn(std::vector<CraftedJournal>{
        {"OldNameIsTheNewName", {{"keep.txt", "keep.txt"}}},
        {"NewNameBesideTheFolder", {{"a.txt", "../victim.txt"}}},
        {"NewNameInAnotherFolder", {{"a.txt", "../other/v2.txt"}}},
        {"NewNameThroughALink", {{"a.txt", "link/v2.txt"}}},
        {"OldNameBesideTheFolder", {{"../victim.txt", "keep.txt"}}},
        {"NewNameIsTheParent", {{"a.txt", ".."}}},
        {"NewNameIsTheFolder", {{"a.txt", "."}}},
        {"NameHoldingANul", {{"a.txt", std::string("keep.txt\0x", 10)}}},
        {"NameLongerThanAnyFileSystemTakes", {{"a.txt", std::string(256, 'k')}}},
        {"TwoFilesGivenOneNewName", {{"a.txt", "keep.txt"}, {"b.txt", "keep.txt"}}},
        {"EmptyNewName", {{"a.txt", ""}}},
    }),
    RowName());

// An undo holds the run's journal as the run does: a second one meanwhile
// is refused with the message, and renames nothing.
TEST_F(UndoTrust, ASecondUndoWhileOneGoesOnIsRefused) {
  AddFiles(3);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const Files renamed = Snapshot(folder_);
  {
    const UndoOffer first = platform::FindLastRun(folder_.string());
    ASSERT_EQ(first.state, UndoOffer::State::Ready);
    const CommandResult second = Kestrova("--undo '" + folder_.string() + "'");
    EXPECT_EQ(second.status, 2) << second.output;
    EXPECT_NE(second.output.find("撤销正在进行 ! 请稍后再试 ！"), std::string::npos)
        << second.output;
    EXPECT_EQ(Snapshot(folder_), renamed);
    EXPECT_EQ(platform::CarryOutUndo(first).renamed_back, 3u);
  }
  EXPECT_EQ(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Nothing);
}

// While a run renames, its journal is held: an undo of it is refused.
TEST_F(UndoTrust, AnUndoWhileTheRunGoesOnIsRefused) {
  AddFiles(2);
  const auto listed = platform::ListedFolder::Open(folder_.string());
  const auto journal = platform::MakeRunJournal(listed);
  kestrova::testing::GivenPlan plan(
      {{"photo 0.txt", "A-0000000.txt"}, {"photo 1.txt", "A-0000001.txt"}});
  ASSERT_EQ(journal->Begin(plan), std::nullopt);
  const Files before = Snapshot(folder_);

  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("仍在进行"), std::string::npos) << result.output;
  EXPECT_EQ(Snapshot(folder_), before);
  journal->Finished(0);
}

// Two undos started together on one run of many files: one gives every file
// back, the other is refused or finds nothing left; nothing is reported
// gone, and the folder's older runs stay reachable.
TEST_F(UndoTrust, TwoUndosAtOnceLeaveEveryFileBackAndTheJournalUsable) {
  const fs::path shm = "/dev/shm";
  if (fs::exists(shm)) UseFoldersIn(shm);
  AddFiles(1);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);  // an older run, of one file
  const Files older = Snapshot(folder_);
  for (std::size_t i = 0; i < 20000; ++i)
    std::ofstream(folder_ / ("pic " + std::to_string(i) + ".txt")) << i;
  const Files before = Snapshot(folder_);
  engine::RunRequest request = kRequest;
  request.identifier = "B-";
  ASSERT_EQ(RunOnFolder({}, request).status, engine::RunStatus::Done);

  const std::string command =
      "'" + std::string(KESTROVA_PROGRAM) + "' --undo '" + folder_.string() + "' 2>&1";
  FILE* one = popen(command.c_str(), "r");
  FILE* two = popen(command.c_str(), "r");
  std::string outputs[2];
  int statuses[2];
  FILE* pipes[2] = {one, two};
  for (int i = 0; i < 2; ++i) {
    char buffer[4096];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipes[i]))
      outputs[i].append(buffer, got);
    statuses[i] = WEXITSTATUS(pclose(pipes[i]));
  }
  EXPECT_EQ(std::count(statuses, statuses + 2, 0), 1) << outputs[0] << "\n" << outputs[1];
  for (const std::string& output : outputs) {
    EXPECT_EQ(output.find("文件不存在"), std::string::npos) << output;
    EXPECT_EQ(output.find("追加记录有误"), std::string::npos) << output;
  }
  // The run is back whole, and the one before it is what the next undo finds.
  EXPECT_TRUE(Snapshot(folder_) == before);
  const CommandResult next = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("已改回 1 个文件"), std::string::npos) << next.output;
  EXPECT_EQ(Snapshot(folder_).count("photo 0.txt"), 1u);
  EXPECT_EQ(older.count("A-0000000.txt"), 1u);
}

// Files of the journal folder that are not journals we can trust: each is
// passed over with a line naming it, and the folder's run is undone all the
// same. The empty one, as a crash while writing a plan leaves it, goes at
// the next start.
TEST_F(UndoTrust, UnreadableJournalsStandAloneAndBlockNoUndo) {
  AddFiles(2);
  const Files before = Snapshot(folder_);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const fs::path journals = state_ / "kestrova";
  const fs::path empty = journals / JournalName(NextTime() + 4'000'000'000'000);
  std::ofstream(empty).flush();
  fs::permissions(empty, fs::perms::owner_read | fs::perms::owner_write);
  // Left by a crash a while ago: a file just made may be a run's about to lock it.
  fs::last_write_time(empty, fs::last_write_time(empty) - std::chrono::minutes(2));
  const fs::path fifo = journals / JournalName(NextTime() + 5'000'000'000'000);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = journals / JournalName(NextTime() + 6'000'000'000'000);
  fs::create_symlink(JournalFiles().front(), link);
  const fs::path foreign = WriteJournal({{"x.txt", "y.txt"}}, NextTime() + 7'000'000'000'000);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);

  {
    const UndoOffer offer = platform::FindLastRun(folder_.string());
    ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
    EXPECT_EQ(offer.passed_over.size(), 4u);
  }
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  for (const fs::path& unreadable : {empty, fifo, link, foreign})
    EXPECT_NE(result.output.find(unreadable.filename().string()), std::string::npos)
        << result.output;
  EXPECT_EQ(Snapshot(folder_), before);

  EXPECT_EQ(platform::FindCutShortRun().state, UndoOffer::State::Nothing);
  EXPECT_FALSE(fs::exists(empty)) << "an empty journal is removed at start";
  EXPECT_TRUE(fs::exists(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::exists(foreign));
}

// A name that would clear the terminal or fake a line of the report is
// printed with its control characters written out.
TEST_F(UndoTrust, NamesArePrintedWithControlCharactersEscaped) {
  const std::string hostile = "evil\n已改回 99 个文件\x1b[2J.txt";
  std::ofstream(folder_ / hostile) << "hostile";
  std::ofstream(folder_ / "plain.txt") << "plain";
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  std::ofstream(folder_ / hostile) << "taken again";  // the rename back must fail

  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("evil\\n已改回 99 个文件\\033[2J.txt"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("\n已改回 99"), std::string::npos) << result.output;
}

// Zero-width and bidirectional characters, and bytes that are not UTF-8 (a
// lone 0x9B starts a sequence on an 8-bit terminal), are written out too.
TEST_F(UndoTrust, NamesArePrintedWithInvisibleCharactersEscaped) {
  const std::string hidden = "IMG\u200b\u200d_1\u202egpj.txt";
  const std::string raw =
      "IMG\x9b"
      "2J.txt";
  for (const std::string& name : {hidden, raw}) std::ofstream(folder_ / name) << name;
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  for (const std::string& name : {hidden, raw}) std::ofstream(folder_ / name) << "taken again";

  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 1) << result.output;
  for (const char* shown : {"IMG\\u200b\\u200d_1\\u202egpj.txt", "IMG\\x9b2J.txt"})
    EXPECT_NE(result.output.find(shown), std::string::npos) << shown << "\n" << result.output;
  for (const char* raw_text : {"\u200b", "\u200d", "\u202e", "IMG\x9b"})
    EXPECT_EQ(result.output.find(raw_text), std::string::npos) << result.output;
}

TEST_F(UndoTrust, AFolderThatDoesNotExistIsSaidToBeMissing) {
  const CommandResult result = Kestrova("--undo '" + (*root_ / "nowhere") + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("不存在"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("没有可撤销"), std::string::npos) << result.output;
}

// A folder made after a run, given the number the run's removed folder had
// (file systems hand inode numbers out again), is not the run's folder.
TEST_F(UndoTrust, AFolderMadeAfterTheRunIsNotTakenForItsFolder) {
  std::ofstream(folder_ / "A-0000000.txt") << "a file of this folder";
  const Files before = Snapshot(folder_);
  WriteJournal({{"photo 0.txt", "A-0000000.txt"}}, 1'000'000'000,
               (fs::path(root_->path()) / "removed").string());

  EXPECT_EQ(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Nothing);
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_EQ(Snapshot(folder_), before);
}

// The run is found by the folder itself, so it can be undone from where the
// folder has been moved to.
TEST_F(UndoTrust, ARunIsUndoneFromWhereItsFolderWasMoved) {
  AddFiles(3);
  const Files before = Snapshot(folder_);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  const fs::path moved = fs::path(root_->path()) / "moved";
  fs::rename(folder_, moved);

  const CommandResult result = Kestrova("--undo '" + moved.string() + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("已改回 3 个文件"), std::string::npos) << result.output;
  EXPECT_EQ(Snapshot(moved), before);
}

// A folder removed and made again at the same path is often given the same
// inode number: it is not the run's folder, and its own files stay.
TEST_F(UndoTrust, AFolderMadeAgainAtTheSamePathIsNotTheRunsFolder) {
  AddFiles(2);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  struct stat first {
  }, second{};
  ASSERT_EQ(stat(folder_.c_str(), &first), 0);
  fs::remove_all(folder_);
  fs::create_directory(folder_);
  ASSERT_EQ(stat(folder_.c_str(), &second), 0);
  if (second.st_ino != first.st_ino) GTEST_SKIP() << "this file system gave the folder a new inode";
  std::ofstream(folder_ / "A-0000000.txt") << "the new folder's own file";
  std::ofstream(folder_ / "A-0000001.txt") << "and another";
  const Files before = Snapshot(folder_);

  EXPECT_NE(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Ready);
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_EQ(Snapshot(folder_), before) << result.output;
}

// Keeping the names of a run cut short, asked at start while the run's
// folder was away: should the run have been undone meanwhile, nothing is
// marked, and the journal stays usable for the folder's other runs.
TEST_F(UndoTrust, KeepingTheNamesAfterAnUndoMeanwhileLeavesTheJournalUsable) {
  AddFiles(1);
  ASSERT_EQ(RunOnFolder().status, engine::RunStatus::Done);
  std::ofstream(folder_ / "photo 9.txt") << "x";
  std::ofstream(folder_ / "photo 8.txt") << "y";
  engine::RunRequest request = kRequest;
  request.identifier = "B-";
  RunOnFolder(1, request);
  const fs::path away = fs::path(root_->path()) / "away";
  fs::rename(folder_, away);
  const UndoOffer cut = platform::FindCutShortRun();
  ASSERT_EQ(cut.state, UndoOffer::State::Problem) << cut.problem;
  fs::rename(away, folder_);
  const CommandResult undo = Kestrova("--undo '" + folder_.string() + "'");
  ASSERT_EQ(undo.status, 0) << undo.output;

  EXPECT_EQ(platform::KeepNames(cut), "");
  const CommandResult next = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(next.output.find("追加记录有误"), std::string::npos) << next.output;
  EXPECT_EQ(next.status, 0) << next.output;
}

// A run cut short whose undo another process offers meanwhile is not said
// to be still going in the process that was killed.
TEST_F(UndoTrust, ABusyRunCutShortIsToldAsBusy) {
  AddFiles(3);
  RunOnFolder(1);
  const UndoOffer asked = platform::FindCutShortRun();
  ASSERT_EQ(asked.state, UndoOffer::State::Ready) << asked.problem;
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("撤销正在进行"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("仍在进行"), std::string::npos) << result.output;
}

// The new name of a file under both names that cannot be removed is
// reported, and the run stays on offer.
TEST_F(UndoTrust, ANewNameThatCannotBeRemovedIsReported) {
  AddFiles(2);
  RunOnFolder(1);
  ASSERT_EQ(link((folder_ / "photo 1.txt").c_str(), (folder_ / "A-0000001.txt").c_str()), 0);
  const std::string immutable =
      "chattr +i '" + (folder_ / "photo 1.txt").string() + "' 2>/dev/null";
  if (std::system(immutable.c_str()) != 0) GTEST_SKIP() << "no immutable files here";
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  std::system(("chattr -i '" + (folder_ / "photo 1.txt").string() + "'").c_str());
  EXPECT_TRUE(fs::exists(folder_ / "A-0000001.txt"));
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("A-0000001.txt → photo 1.txt：没有权限"), std::string::npos)
      << result.output;
  EXPECT_EQ(platform::FindLastRun(folder_.string()).state, UndoOffer::State::Ready);
}

// A plan whose names come slowly, as a million of them do.
class SlowPlan final : public engine::RunPlan {
 public:
  explicit SlowPlan(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      renames_.push_back(
          {"photo " + std::to_string(i) + ".txt", "A-" + std::to_string(i) + ".txt"});
  }
  std::size_t size() const override { return renames_.size(); }
  const std::string& OldName(std::size_t i) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return renames_[i].old_name;
  }
  const std::string& NewName(std::size_t i) override { return renames_[i].new_name; }

 private:
  std::vector<engine::PlannedRename> renames_;
};

// Writing the plan before the first rename keeps the window alive, as the
// renames do, and never calls it before its interval has passed.
TEST_F(UndoTrust, WritingThePlanKeepsTheWindowAlive) {
  int calls = 0;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration first_call{};
  const auto journal =
      platform::MakeRunJournal(platform::ListedFolder::Open(folder_.string()), [&] {
        if (calls++ == 0) first_call = std::chrono::steady_clock::now() - started;
      });
  SlowPlan plan(300);  // 300 ms at least
  ASSERT_EQ(journal->Begin(plan), std::nullopt);
  journal->Finished(0);
  EXPECT_GE(calls, 3);
  EXPECT_GE(first_call, std::chrono::milliseconds(50));
}

// Only the run's own files get their old names back: a file made under a
// new name since and a link put there are left where they are and told; a
// file of the run changed in place since is still the run's.
TEST_F(UndoTrust, OnlyTheRunsOwnFilesGetTheirNamesBack) {
  AddFiles(4);
  RunOnFolder();
  fs::remove(folder_ / "A-0000001.txt");
  std::ofstream(folder_ / "A-0000001.txt") << "another file";
  fs::remove(folder_ / "A-0000002.txt");
  fs::create_symlink("A-0000000.txt", folder_ / "A-0000002.txt");
  std::ofstream(folder_ / "A-0000003.txt", std::ios::app) << ", edited in place";

  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("A-0000001.txt → photo 1.txt：不是这次更名的文件"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("A-0000002.txt → photo 2.txt：不是这次更名的文件"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("已改回 2 个文件，2 个文件未能改回原名"), std::string::npos)
      << result.output;
  EXPECT_EQ(Read(folder_ / "photo 0.txt"), "photo 0.txt");
  EXPECT_EQ(Read(folder_ / "photo 3.txt"), "photo 3.txt, edited in place");
  EXPECT_EQ(Read(folder_ / "A-0000001.txt"), "another file");
  EXPECT_TRUE(fs::is_symlink(folder_ / "A-0000002.txt"));
}

// A finished run most of whose files have gone since (more of them than
// --undo looks at one by one before it reads the folder's names) still
// gives the rest back, and tells each gone one.
TEST_F(UndoTrust, ARunMostOfWhoseFilesAreGoneGivesTheRestBack) {
  AddFiles(40);
  const std::vector<std::string> names = Names();
  RunOnFolder();
  for (int i = 3; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A-%07d.txt", i);
    ASSERT_TRUE(fs::remove(folder_ / name)) << name;
  }
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("已改回 3 个文件，37 个文件未能改回原名"), std::string::npos)
      << result.output;
  Files expected;
  for (int i = 0; i < 3; ++i) expected[names[i]] = "file:" + names[i];
  EXPECT_EQ(Snapshot(folder_), expected);
}

// Changes the journal, once its first rename back is done, where the undo
// has not read it yet: its first renames, which go back last.
class JournalSpoilingRenamer final : public engine::FolderRenamer {
 public:
  JournalSpoilingRenamer(std::unique_ptr<engine::FolderRenamer> renamer, fs::path journal)
      : renamer_(std::move(renamer)), journal_(std::move(journal)) {}
  bool IsStillAtItsPath() override { return renamer_->IsStillAtItsPath(); }
  engine::FileResult Rename(const std::string& from, const std::string& to) override {
    engine::FileResult result = renamer_->Rename(from, to);
    if (!journal_.empty()) {
      std::fstream file(journal_, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(200);
      file << std::string(1000, 'x');
      journal_.clear();
    }
    return result;
  }

 private:
  std::unique_ptr<engine::FolderRenamer> renamer_;
  fs::path journal_;
};

// A journal changed while its undo goes on stops the undo there, and what
// it says counts the files already given back rather than claiming none.
TEST_F(UndoTrust, AJournalChangedDuringItsUndoIsToldWithWhatWasGivenBack) {
  AddFiles(6000);  // a plan longer than what one read of the journal holds
  RunOnFolder();
  static fs::path journal;  // the seam takes a plain function
  journal = JournalFiles().back();
  struct SystemCallsAfter {
    ~SystemCallsAfter() {
      platform::journal::CurrentUndoCalls() = platform::journal::SystemUndoCalls();
    }
  } system_calls_after;
  platform::journal::CurrentUndoCalls().renamer =
      [](std::shared_ptr<const platform::ListedFolder> folder)
      -> std::unique_ptr<engine::FolderRenamer> {
    return std::make_unique<JournalSpoilingRenamer>(
        platform::journal::SystemUndoCalls().renamer(std::move(folder)), journal);
  };
  const UndoOffer offer = platform::FindLastRun(folder_.string());
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  const platform::UndoResult result = platform::CarryOutUndo(offer);

  ASSERT_GT(result.renamed_back, 0u);
  ASSERT_LT(result.renamed_back, 6000u);
  EXPECT_EQ(result.problem.find("未改动任何文件"), std::string::npos) << result.problem;
  EXPECT_NE(result.problem.find("已改回 " + std::to_string(result.renamed_back) + " 个文件"),
            std::string::npos)
      << result.problem;
}

// A folder that holds the run's new names but none of its files (another
// card at the same path) is refused whole, through both ways in.
TEST_F(UndoTrust, AFolderWithNoneOfTheRunsFilesIsRefusedWhole) {
  AddFiles(3);
  RunOnFolder();
  const Files renamed = Snapshot(folder_);
  for (const auto& [name, content] : renamed) {
    fs::remove(folder_ / name);
    std::ofstream(folder_ / name) << "another card's " << name;
  }
  const Files other = Snapshot(folder_);
  const UndoOffer offer = platform::FindLastRun(folder_.string());
  EXPECT_EQ(offer.state, UndoOffer::State::Problem);
  EXPECT_NE(offer.problem.find("这不是那次更名的文件夹"), std::string::npos) << offer.problem;
  const CommandResult result = Kestrova("--undo '" + folder_.string() + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("这不是那次更名的文件夹"), std::string::npos) << result.output;
  EXPECT_EQ(Snapshot(folder_), other);
}

// Files that do not read as journals are never the reason a run is pruned,
// nor pruned themselves.
TEST_F(UndoTrust, JunkInTheJournalFolderPushesNoRunOut) {
  fs::create_directories(state_ / "kestrova");
  fs::permissions(state_ / "kestrova", fs::perms::owner_all);
  for (int i = 10; i < 30; ++i)
    std::ofstream(state_ / "kestrova" / ("run-x" + std::to_string(i) + ".journal")) << "junk";
  AddFiles(2);
  RunOnFolder();
  EXPECT_EQ(JournalFiles().size(), 21u);
  const UndoOffer offer = platform::FindLastRun(folder_.string());
  ASSERT_EQ(offer.state, UndoOffer::State::Ready) << offer.problem;
  EXPECT_EQ(platform::CarryOutUndo(offer).renamed_back, 2u);
}

// A journal whose size is a lie (a hole of 20 GiB after a sound plan) is
// read by its records, in the memory they take: told as damaged, never an
// abort for want of memory, at every start.
TEST_F(UndoTrust, AJournalsSizeIsNeverBelieved) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any address space limit";
#endif
  AddFiles(3);
  RunOnFolder();
  const std::string journal = JournalFiles().back();
  fs::resize_file(journal, std::uintmax_t{20} << 30);
  const std::string command = "ulimit -v 3000000 && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                              std::string(KESTROVA_PROGRAM) + "' --undo '" + folder_.string() +
                              "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;
  EXPECT_NE(output.find("文件比记录长"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(folder_ / "A-0000000.txt"));
}

}  // namespace
}  // namespace kestrova
