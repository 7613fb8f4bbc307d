#include "platform/journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>
#include <unordered_set>

#include "engine/visible_text.h"
#include "platform/errno_reason.h"
#include "platform/journal_system.h"
#include "platform/paths.h"
#include "platform/renamer.h"

namespace kestrova::platform {
namespace journal {

Pacer::Pacer(const KeepAlive& keep_alive)
    : keep_alive_(keep_alive), pacer_(kInterval, IntervalPacer::Start::AfterAnInterval) {}

void Pacer::Step() {
  if (!keep_alive_ || !pacer_.IsDueNow()) return;
  keep_alive_();
  // From the end of the call: what it handled is not counted as work.
  pacer_.Done();
}

namespace {

// The folder's names exactly as listed, for an undo. Letter case may not
// tell two names apart there, but the journal's names are exact: a name
// found only under another case (or as a short name) is not the journal's.
class ExactNames final : public engine::ListedNames {
 public:
  explicit ExactNames(std::shared_ptr<const ListedFolder> folder) : folder_(std::move(folder)) {}

  bool AreLinksOfOneFile(const std::string& a, const std::string& b) override {
    // A case alias is one entry, which the names told apart before this is asked.
    return a != b && journal::AreLinksOfOneFile(*folder_, a, b);
  }
  engine::FileIdentity Identify(const std::string& name) override {
    return IdentifyEntry(*folder_, name);
  }

 private:
  std::shared_ptr<const ListedFolder> folder_;
};

std::unique_ptr<engine::FolderView> ReadExactNames(std::shared_ptr<const ListedFolder> folder,
                                                   Pacer& pacer) {
  auto names = std::make_unique<ExactNames>(folder);
  ReadEntryNames(*folder, pacer, *names);
  return names;
}

}  // namespace

UndoCalls SystemUndoCalls() {
  return {.renamer = MakeNoReplaceRenamer, .read_names = ReadExactNames, .remove = RemoveEntry};
}

UndoCalls& CurrentUndoCalls() {
  static UndoCalls calls = SystemUndoCalls();
  return calls;
}

}  // namespace journal

namespace {

using engine::Quoted;
using journal::FileHandle;
using journal::Folder;
using journal::FolderNow;
using journal::OpenedFolder;
using journal::Pacer;

constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".journal";
// An undo asked for while another undo of the same run goes on.
constexpr std::string_view kUndoBusy = "撤销正在进行 ! 请稍后再试 ！";

// A run file's name: the time first, so that names sort oldest first.
std::string RunFileName(std::int64_t time_ns, std::int64_t pid) {
  char name[64];
  std::snprintf(name, sizeof name, "run-%020lld-%lld.journal", static_cast<long long>(time_ns),
                static_cast<long long>(pid));
  return name;
}

// The run files of the journal folder, newest first.
std::vector<std::string> RunFiles(Folder& folder) {
  std::vector<std::string> names = journal::ListNames(folder);
  std::erase_if(names, [](const std::string& name) {
    return !name.starts_with(kPrefix) || !name.ends_with(kSuffix);
  });
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

// The time a new run's file is named after: now, or just after the newest
// run when the clock has been set back since, so that the newest run's file
// always sorts last (pruning keeps it, undo finds it first).
std::int64_t RunTimeAfter(const std::vector<std::string>& newest_first, std::int64_t now) {
  if (newest_first.empty()) return now;
  const std::string& newest = newest_first.front();
  const std::int64_t newest_time = std::strtoll(newest.c_str() + kPrefix.size(), nullptr, 10);
  return std::max(now, newest_time + 1);
}

std::string Refused(const std::string& why) {
  return "无法写入撤销记录 ! 不能更名 ! " + why;
}

std::string FilePath(const OpenedFolder& store, const std::string& name) {
  return JoinPath(store.path, name);
}

// `renamed_back`: the files an undo stopped by the journal had given back.
std::string JournalProblem(const OpenedFolder& store, const std::string& name,
                           const std::string& why, std::size_t renamed_back = 0) {
  const std::string done = renamed_back == 0
                               ? "未改动任何文件。"
                               : "已改回 " + std::to_string(renamed_back) + " 个文件，其余未改动。";
  return "撤销记录 " + Quoted(FilePath(store, name)) + " 无法使用：" + why + "。" + done;
}

std::string PassedOver(const OpenedFolder& store, const std::string& name, const std::string& why) {
  return "已跳过无法读取的撤销记录 " + Quoted(FilePath(store, name)) + "：" + why;
}

// A journal file read through the system's calls.
class FileSource final : public engine::JournalSource {
 public:
  explicit FileSource(FileHandle file) : file_(std::move(file)) {}
  std::string ReadAt(std::uint64_t offset, std::size_t size, std::string& out) override {
    return journal::ReadAt(*file_, offset, size, out);
  }

 private:
  FileHandle file_;
};

// A run's renames read from the very journal file that was checked, held
// open for them.
class RenamesInFile final : public engine::PlannedRenames {
 public:
  RenamesInFile(std::unique_ptr<FileSource> source, std::uint32_t version,
                std::vector<std::uint64_t> rename_at)
      : source_(std::move(source)),
        rename_at_(std::move(rename_at)),
        renames_(*source_, version, rename_at_) {}
  std::size_t size() const override { return renames_.size(); }
  const engine::PlannedRename* At(std::size_t index) override { return renames_.At(index); }

 private:
  std::unique_ptr<FileSource> source_;
  std::vector<std::uint64_t> rename_at_;
  engine::JournalRenames renames_;
};

struct RunReading {
  engine::JournalReading reading;
  std::shared_ptr<engine::PlannedRenames> renames;  // when the whole journal was read
};

RunReading ReadRun(Folder& folder, const std::string& name, bool header_only) {
  RunReading result;
  FileHandle file = journal::OpenExisting(folder, name, false, result.reading.problem);
  if (!file) return result;
  auto source = std::make_unique<FileSource>(std::move(file));
  result.reading = engine::ReadJournal(*source, header_only, journal::RefusedInNames());
  if (header_only || !result.reading.ok()) return result;
  result.renames = std::make_shared<RenamesInFile>(std::move(source), result.reading.run.version,
                                                   std::move(result.reading.run.rename_at));
  return result;
}

// The last bytes of a run file, where its last mark is; empty when unreadable.
std::string ReadTail(Folder& folder, const std::string& name) {
  std::string problem, tail;
  const FileHandle file = journal::OpenExisting(folder, name, false, problem);
  if (!file) return {};
  const std::uint64_t size = journal::SizeOf(*file);
  const std::uint64_t from = size - std::min<std::uint64_t>(size, engine::kLastMarkBytes);
  if (!journal::ReadAt(*file, from, engine::kLastMarkBytes, tail).empty()) return {};
  return tail;
}

// The run file locked as a run holds it while it renames; null when another
// process holds it (a run still going, or another undo).
std::shared_ptr<const void> LockRun(Folder& folder, const std::string& name) {
  std::string problem;
  std::shared_ptr<journal::File> file = journal::OpenExisting(folder, name, false, problem);
  // A file that cannot be opened cannot be read either, which is told then.
  if (!file) return std::make_shared<int>(0);
  return journal::Lock(*file) == journal::Locking::HeldElsewhere ? nullptr : file;
}

// Removes the run file when it is empty, nobody holds it and it was last
// written a while ago (a run that has just made it has yet to lock and fill
// it): what a crash while the plan was written leaves.
void RemoveIfEmpty(Folder& folder, const std::string& name) {
  std::string problem;
  const FileHandle file = journal::OpenExisting(folder, name, false, problem);
  if (!file || journal::SizeOf(*file) != 0) return;
  const std::int64_t now_ns = std::int64_t{std::time(nullptr)} * 1'000'000'000;
  if (journal::ModifiedNs(*file) > now_ns - std::int64_t{60} * 1'000'000'000) return;
  if (journal::Lock(*file) == journal::Locking::Locked) journal::Remove(folder, name);
}

std::string Append(Folder& folder, const std::string& name, const std::string& record) {
  std::string problem;
  const FileHandle file = journal::OpenExisting(folder, name, true, problem);
  if (!file) return problem;
  problem = journal::Write(*file, record);
  return problem.empty() ? journal::Flush(*file) : problem;
}

// How the folder now at a path stands to a run.
struct FolderMatch {
  // Whether the run names it: by its path, or by the identity the folder had
  // when the run renamed in it (a moved folder). A folder made after the run
  // is not the run's, whatever number it was given: a removed folder's number
  // is soon another folder's. Where the file system keeps no birth time, only
  // the path tells.
  bool named = false;
  // Why it is not the folder the run renamed in, as an undo tells it; empty
  // when it is.
  std::string problem;
};

std::string NotTheRunsFolder(const std::string& path) {
  return Quoted(path) + "：" + std::string(engine::kNotTheRunsFolder) + "。未改动任何文件。";
}

// The folder's identity (its path, birth time, number and volume) against
// the run's. A device number is the volume as it is attached now, so a card
// taken out and put back may come back under another; a volume serial stays.
// Where the id is not stable, a folder made after the run is another one
// given the number again; where it is, the system numbers a folder made
// again anew. A volume that keeps no numbers (FAT, exFAT, FUSE) numbers the
// folder afresh at each mount, in the order its entries are looked at:
// there the folder's path, its volume's name and the run's files tell.
FolderMatch MatchRunFolder(const engine::JournalRun& run, const std::string& path,
                           const FolderNow& now) {
  FolderMatch match;
  const ListedFolder& folder = *now.folder;
  match.named = SamePath(NormalisedFolder(path), NormalisedFolder(run.folder)) ||
                (folder.ok() && now.born_ns != 0 && now.born_ns <= run.time_ns &&
                 run.folder_id == folder.id());
  if (!folder.ok()) {
    match.problem = journal::IsNotFound(folder.error())
                        ? "文件夹 " + Quoted(path) + " 已不存在，无法撤销。未改动任何文件。"
                        : "无法打开文件夹 " + Quoted(path) + "：" +
                              journal::ErrorReason(folder.error()) + "。未改动任何文件。";
    return match;
  }
  // Another volume at the run's path, whatever its folder's number.
  if (!run.volume.empty() && !now.volume.empty() && run.volume != now.volume) {
    match.problem = NotTheRunsFolder(path);
    return match;
  }
  // A journal of an earlier build names no files: its folder's number is all it has.
  const bool number_tells = run.numbers_kept || !run.identifies_files();
  const bool same_number = !number_tells || folder.id().number == run.folder_id.number;
  const bool same_volume = !now.volume_id_is_stable || folder.id().volume == run.folder_id.volume;
  const bool made_after = !now.volume_id_is_stable && now.born_ns > run.time_ns;
  if (!same_number || !same_volume || made_after || !folder.IsStillAtItsPath())
    match.problem = "文件夹 " + Quoted(path) + " 已被移动或替换，无法撤销。未改动任何文件。";
  return match;
}

// Whether any file a finished run renamed (and did not fail to) is the
// run's, looked at last first as the undo goes: the first that is ends the
// look. A run's own folder answers at the first; past a few, the folder's
// names are read once and a name that is not there needs no look of its own,
// so that a plan of names that are not there costs no call for each.
bool AnyIsTheRuns(const engine::JournalRun& run, engine::PlannedRenames& renames,
                  const std::shared_ptr<const ListedFolder>& folder, Pacer& pacer) {
  if (!run.identifies_files()) return true;
  constexpr std::size_t kLooksBeforeListing = 16;
  const std::unordered_set<std::uint64_t> failed(run.failed.begin(), run.failed.end());
  std::unique_ptr<engine::FolderView> names;
  std::size_t looked = 0;
  bool any = false;
  for (std::size_t i = renames.size(); i-- > 0;) {
    pacer.Step();
    if (failed.contains(i)) continue;
    any = true;
    const engine::PlannedRename* pair = renames.At(i);
    if (!pair) continue;
    if (++looked > kLooksBeforeListing) {
      if (!names) names = journal::CurrentUndoCalls().read_names(folder, pacer);
      if (!names->Has(pair->new_name)) continue;
    }
    if (engine::IsTheRunsFile(run, pair->identity, journal::IdentifyEntry(*folder, pair->new_name)))
      return true;
  }
  return !any;
}

struct Offered {
  UndoOffer offer;
  bool busy = false;     // another process holds the run's journal
  bool damaged = false;  // the journal does not read whole
  bool torn = false;     // its plan was cut while it was written
};

// Reads the whole journal of a run and plans its undo, holding the run's
// lock from before the reading until the offer is gone.
Offered Offer(const OpenedFolder& store, const std::string& name, const std::string& folder_path,
              const FolderNow& now, const KeepAlive& keep_alive, Planning planning) {
  Offered offered;
  UndoOffer& offer = offered.offer;
  offer.journal_file = name;
  offer.folder = folder_path;
  std::shared_ptr<const void> lock = LockRun(*store.folder, name);
  RunReading read = ReadRun(*store.folder, name, false);
  if (!read.reading.ok()) {
    offered.damaged = true;
    offered.torn = read.reading.torn_plan;
    offer.state = UndoOffer::State::Problem;
    offer.problem = JournalProblem(store, name, read.reading.problem);
    return offered;
  }
  offer.run = std::move(read.reading.run);
  offer.renames = std::move(read.renames);
  if (offer.run.undone) return offered;
  if (!lock) {
    offered.busy = true;
    offer.state = UndoOffer::State::Problem;
    // Held by the run itself while its process lives; else by another undo,
    // or by the question that offers to undo it.
    offer.problem = offer.run.finished || journal::ProcessIsGone(offer.run.pid)
                        ? std::string(kUndoBusy)
                        : "文件夹 " + Quoted(offer.run.folder) + " 中的更名仍在进行 (进程 " +
                              std::to_string(offer.run.pid) + ")。未改动任何文件。";
    return offered;
  }
  offer.problem = MatchRunFolder(offer.run, folder_path, now).problem;
  if (!offer.problem.empty()) {
    offer.state = UndoOffer::State::Problem;
    return offered;
  }
  Pacer pacer(keep_alive);
  if (planning == Planning::RenameBackFirst && offer.run.finished) {
    if (!AnyIsTheRuns(offer.run, *offer.renames, now.folder, pacer)) {
      offer.state = UndoOffer::State::Problem;
      offer.problem = NotTheRunsFolder(folder_path);
      return offered;
    }
    offer.plan = engine::PlanRenamesBack(offer.run);
  } else {
    const std::unique_ptr<engine::FolderView> names =
        journal::CurrentUndoCalls().read_names(now.folder, pacer);
    offer.plan = engine::PlanUndo(offer.run, *offer.renames, *names, [&pacer] { pacer.Step(); });
  }
  if (!offer.plan.problem.empty()) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = JournalProblem(store, name, offer.plan.problem);
  } else if (offer.plan.NoneIsTheRuns()) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = NotTheRunsFolder(folder_path);
  } else if (!offer.plan.steps.empty()) {
    offer.state = UndoOffer::State::Ready;
    offer.lock = std::move(lock);
  } else if (!offer.plan.skipped.empty()) {
    offer.state = UndoOffer::State::Problem;
    const std::optional<std::string> report =
        engine::UndoFailureReport(offer.plan.skipped, *offer.renames);
    offer.problem =
        report ? *report : JournalProblem(store, name, std::string(engine::kJournalChanged));
  }
  return offered;
}

// The plan written in pieces of about this size as it is composed: the plan
// of a million names is tens of megabytes, never held whole.
constexpr std::size_t kPlanPiece = 1 << 20;

// What identifies each file is looked up for a block of names at a time, on
// several threads, the next block while this one is written: a lookup is a
// system call a file, a million of them for a million files, and the first
// rename waits for them all.
constexpr std::size_t kIdentityBlock = 1 << 14;
constexpr std::size_t kNamesPerThread = 1 << 10;
constexpr unsigned kMostThreads = 16;

// A block of the plan's old names and what identifies each, being looked up.
class IdentityBlock {
 public:
  // Starts looking up the names from `first` on, a step of the pacer a name.
  void Start(const ListedFolder& folder, engine::RunPlan& plan, std::size_t first, Pacer& pacer) {
    const std::size_t count = std::min(kIdentityBlock, plan.size() - first);
    names_.clear();
    for (std::size_t i = first; i < first + count; ++i) {
      pacer.Step();
      names_.push_back(&plan.OldName(i));
    }
    identities_.resize(count);
    const std::size_t threads =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads),
                              (count + kNamesPerThread - 1) / kNamesPerThread);
    const std::size_t share = (count + threads - 1) / threads;
    for (std::size_t from = 0; from < count; from += share) {
      const std::size_t to = std::min(count, from + share);
      // Where no thread can be started, the part runs when it is waited for.
      parts_.push_back(
          std::async(std::launch::async | std::launch::deferred, [this, &folder, from, to] {
            for (std::size_t i = from; i < to; ++i)
              identities_[i] = journal::IdentifyEntry(folder, *names_[i]);
          }));
    }
  }
  // Waits for the lookups, stepping the pacer meanwhile.
  void Finish(Pacer& pacer) {
    for (std::future<void>& part : parts_) {
      while (part.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout)
        pacer.Step();
      part.get();
    }
    parts_.clear();
  }
  ~IdentityBlock() {
    for (std::future<void>& part : parts_)
      if (part.valid()) part.wait();
  }

  std::size_t size() const { return names_.size(); }
  const std::string& name(std::size_t i) const { return *names_[i]; }
  const engine::FileIdentity& identity(std::size_t i) const { return identities_[i]; }

 private:
  std::vector<const std::string*> names_;
  std::vector<engine::FileIdentity> identities_;
  std::vector<std::future<void>> parts_;
};

// Writes the plan to the file as it is composed, with what identifies each
// file, a step of the pacer a name; with a keep-alive, each piece is written
// on a thread of its own while the next is composed, so that neither a slow
// disk nor the composing holds up the window. A problem, or empty.
std::string WritePlan(journal::File& file, const engine::JournalRun& header, engine::RunPlan& plan,
                      const ListedFolder& folder, Pacer& pacer) {
  std::array<std::string, 2> pieces;
  std::size_t filling = 0;
  std::future<std::string> writing;
  const auto written = [&]() -> std::string {
    if (!writing.valid()) return {};
    while (writing.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      pacer.Step();
    return writing.get();
  };
  // Hands the piece being filled over to be written, and fills the other.
  const auto hand_over = [&]() -> std::string {
    std::string problem = written();
    if (!problem.empty()) return problem;
    std::string& piece = pieces[filling];
    if (pacer.active()) {
      writing =
          std::async(std::launch::async, [&file, &piece] { return journal::Write(file, piece); });
    } else {
      problem = journal::Write(file, piece);
    }
    filling = 1 - filling;
    pieces[filling].clear();
    return problem;
  };
  for (std::string& piece : pieces) piece.reserve(kPlanPiece + 2 * 4096);
  engine::EncodePlanStart(pieces[filling], header, plan.size());
  std::array<IdentityBlock, 2> blocks;
  std::size_t current = 0;
  if (plan.size() > 0) blocks[current].Start(folder, plan, 0, pacer);
  for (std::size_t first = 0; first < plan.size(); first += kIdentityBlock) {
    IdentityBlock& block = blocks[current];
    block.Finish(pacer);
    current = 1 - current;
    if (first + kIdentityBlock < plan.size())
      blocks[current].Start(folder, plan, first + kIdentityBlock, pacer);
    for (std::size_t i = 0; i < block.size(); ++i) {
      pacer.Step();
      engine::EncodeRename(pieces[filling], block.name(i), plan.NewName(first + i),
                           block.identity(i));
      if (pieces[filling].size() < kPlanPiece) continue;
      if (std::string problem = hand_over(); !problem.empty()) {
        written();
        return problem;
      }
    }
  }
  engine::EncodePlanEnd(pieces[filling], plan.size());
  std::string problem = hand_over();
  const std::string last = written();
  return problem.empty() ? last : problem;
}

class JournalWriter final : public engine::RunJournal {
 public:
  JournalWriter(std::shared_ptr<const ListedFolder> folder, KeepAlive keep_alive)
      : folder_(std::move(folder)), keep_alive_(std::move(keep_alive)) {}

  std::optional<std::string> Begin(engine::RunPlan& plan) override {
    if (!folder_ || !folder_->ok()) return Refused("文件夹无法打开");
    store_ = journal::OpenFolder(true);
    if (!store_.folder) return Refused(store_.problem);
    engine::JournalRun header;
    header.folder = folder_->path();
    header.folder_id = folder_->id();
    const journal::Volume volume = journal::VolumeOf(*folder_);
    header.volume = volume.name;
    header.numbers_kept = volume.numbers_kept;
    header.pid = journal::CurrentProcessId();
    header.time_ns = RunTimeAfter(RunFiles(*store_.folder),
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    name_ = RunFileName(header.time_ns, header.pid);

    std::string problem;
    file_ = journal::CreateLocked(*store_.folder, name_, problem);
    if (!file_) return Refused(Quoted(FilePath(store_, name_)) + "：" + problem);
    // The plan is on the disk, and so is its name in the folder, before any
    // rename. A slow disk takes its time over that; the window stays alive.
    Pacer pacer(keep_alive_);
    problem = WritePlan(*file_, header, plan, *folder_, pacer);
    if (problem.empty()) {
      problem = journal::KeptAlive(pacer, [&] {
        std::string why = journal::Flush(*file_);
        if (why.empty()) why = journal::FlushFolder(*store_.folder);
        return why;
      });
    }
    if (!problem.empty()) {
      file_.reset();
      journal::Remove(*store_.folder, name_);
      return Refused(Quoted(FilePath(store_, name_)) + "：" + problem);
    }
    return std::nullopt;
  }

  // Written at once, so that a run killed later still knows it; not flushed.
  void Failed(std::size_t index) override {
    if (file_) journal::Write(*file_, engine::EncodeFailed(index));
  }

  void Finished(std::size_t failed_count) override {
    if (!file_) return;
    journal::Write(*file_, engine::EncodeFinished(failed_count, true));
    journal::Flush(*file_);
    file_.reset();
    Prune();
  }

 private:
  // Only files that read as this program's journals count toward the runs
  // kept; one that does not is never the reason a run goes, nor removed.
  void Prune() {
    std::size_t kept = 0;
    for (const std::string& name : RunFiles(*store_.folder)) {
      if (!ReadRun(*store_.folder, name, true).reading.ok()) continue;
      if (++kept > kKeptRuns) journal::Remove(*store_.folder, name);
    }
  }

  std::shared_ptr<const ListedFolder> folder_;
  KeepAlive keep_alive_;
  OpenedFolder store_;
  std::string name_;
  FileHandle file_;
};

// The journal folder for an undo; null, with the offer's problem, when it
// cannot be opened (absent is no problem: there is nothing to undo).
OpenedFolder OpenForUndo(std::string& problem) {
  OpenedFolder store = journal::OpenFolder(false);
  if (!store.folder && !store.absent) problem = "无法读取撤销记录：" + store.problem;
  return store;
}

}  // namespace

std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder,
                                                   KeepAlive keep_alive) {
  return std::make_unique<JournalWriter>(std::move(folder), std::move(keep_alive));
}

namespace {

std::string NoSuchFolder(const std::string& folder) {
  return "文件夹 " + Quoted(folder) + " 不存在 (" + EnglishErrnoText(ENOENT) + ")";
}

}  // namespace

UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive, Planning planning) {
  UndoOffer none;
  const FolderNow now = journal::DescribeFolder(folder);
  const OpenedFolder store = OpenForUndo(none.problem);
  if (!store.folder) {
    if (none.problem.empty() && !now.exists) none.problem = NoSuchFolder(folder);
    if (!none.problem.empty()) none.state = UndoOffer::State::Problem;
    return none;
  }
  for (const std::string& name : RunFiles(*store.folder)) {
    const engine::JournalReading header = ReadRun(*store.folder, name, true).reading;
    // Whose run it was cannot be told; it stands alone and blocks no other.
    if (!header.ok()) {
      none.passed_over.push_back(PassedOver(store, name, header.problem));
      continue;
    }
    if (!MatchRunFolder(header.run, folder, now).named) continue;
    Offered offered = Offer(store, name, folder, now, keep_alive, planning);
    // A plan cut while it was written renamed nothing: the run before it
    // stays within reach.
    if (offered.torn) {
      none.passed_over.push_back(offered.offer.problem);
      continue;
    }
    UndoOffer& offer = offered.offer;
    // An undone run gives way to the one before it in the same folder.
    if (offer.state == UndoOffer::State::Nothing && offer.run.undone) continue;
    offer.passed_over = std::move(none.passed_over);
    return std::move(offer);
  }
  if (!now.exists) {
    none.state = UndoOffer::State::Problem;
    none.problem = NoSuchFolder(folder);
  }
  return none;
}

UndoOffer FindCutShortRun(const KeepAlive& keep_alive) {
  std::string problem;
  const OpenedFolder store = OpenForUndo(problem);
  if (!store.folder) return {};
  for (const std::string& name : RunFiles(*store.folder)) {
    const engine::JournalReading header = ReadRun(*store.folder, name, true).reading;
    if (!header.ok()) {
      RemoveIfEmpty(*store.folder, name);
      continue;
    }
    // The newest run that can be read. Most runs end with their finished
    // mark, which the file's last bytes show without reading the plan.
    if (engine::ReadLastMark(ReadTail(*store.folder, name)) != engine::LastMark::Unknown) return {};
    Offered offered =
        Offer(store, name, header.run.folder, journal::DescribeFolder(header.run.folder),
              keep_alive, Planning::ReadTheFolderFirst);
    // A plan cut while it was written renamed nothing; the run before it
    // is the newest that may have.
    if (offered.torn) continue;
    // A run still going in another process was not cut short; a plan
    // damaged elsewhere is told by Ctrl+Z and --undo.
    if (offered.busy || offered.damaged || offered.offer.run.finished || offered.offer.run.undone)
      return {};
    return std::move(offered.offer);
  }
  return {};
}

UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive,
                        const EachFailure& each_failure) {
  UndoResult result;
  const OpenedFolder store = OpenForUndo(result.problem);
  if (!store.folder) {
    if (result.problem.empty()) result.problem = "无法读取撤销记录：撤销记录文件夹已不存在";
    return result;
  }
  const FolderNow now = journal::DescribeFolder(offer.folder);
  result.problem = MatchRunFolder(offer.run, offer.folder, now).problem;
  if (!result.problem.empty() || !offer.renames) return result;
  const journal::UndoCalls& calls = journal::CurrentUndoCalls();
  const std::unique_ptr<engine::FolderRenamer> renamer = calls.renamer(now.folder);
  Pacer pacer(keep_alive);
  bool none_is_the_runs = true;  // of the pairs that failed
  bool all_gone = true;
  const auto failed = [&](engine::FailedRename failure) {
    ++result.failed;
    none_is_the_runs =
        none_is_the_runs && failure.result.error == engine::FileError::NotTheRunsFile;
    all_gone = all_gone && failure.result.error == engine::FileError::NotFound;
    if (each_failure) each_failure(failure);
    if (result.failures.size() < engine::kMaxReportedFailures)
      result.failures.push_back(std::move(failure));
  };
  const std::string changed =
      JournalProblem(store, offer.journal_file, std::string(engine::kJournalChanged));
  // The pairs the plan skipped come first, their names read back one by one.
  offer.plan.skipped.ForEach([&](engine::SkippedPair skipped) {
    pacer.Step();
    std::optional<engine::FailedRename> failure = engine::SkippedRename(skipped, *offer.renames);
    if (!failure) {
      result.problem = changed;
      return false;
    }
    failed(std::move(*failure));
    return true;
  });
  if (!result.problem.empty()) return result;
  // Read only when a rename back fails, and from then on kept as the renames leave it.
  std::unique_ptr<engine::FolderView> names;
  const auto read_names = [&] {
    if (!names) names = calls.read_names(now.folder, pacer);
  };
  for (const engine::UndoStep& step : offer.plan.steps) {
    pacer.Step();
    const engine::PlannedRename* read = offer.renames->At(step.index);
    if (!read) {
      result.problem = JournalProblem(store, offer.journal_file,
                                      std::string(engine::kJournalChanged), result.renamed_back);
      return result;
    }
    const engine::PlannedRename& pair = *read;
    // Only a file that is still the run's gets its old name back.
    const bool runs_file =
        !offer.run.identifies_files() ||
        engine::IsTheRunsFile(offer.run, pair.identity,
                              journal::IdentifyEntry(*now.folder, pair.new_name));
    engine::FileResult renamed = runs_file
                                     ? renamer->Rename(pair.new_name, pair.old_name)
                                     : engine::FileResult{engine::FileError::NotTheRunsFile, {}};
    if (renamed.ok()) {
      ++result.renamed_back;
      if (names) names->Move(pair.new_name, &pair.old_name);
      continue;
    }
    read_names();
    const engine::FailedStepJudgement judged =
        engine::ExplainFailedStep(offer.run, pair, renamed, *names);
    switch (judged.what) {
      case engine::FailedStep::AlreadyBack:
        break;
      case engine::FailedStep::DropNewName:
        // Only the new name goes: the file keeps its old one.
        if (engine::FileResult removed = calls.remove(*now.folder, pair.new_name); !removed.ok()) {
          failed({pair.new_name, pair.old_name, std::move(removed)});
        } else {
          names->Move(pair.new_name, nullptr);
        }
        break;
      case engine::FailedStep::Report:
        failed({pair.new_name, pair.old_name, judged.reason});
        break;
    }
  }
  if (result.renamed_back == 0 && result.failed > 0 && none_is_the_runs) {
    result.problem = NotTheRunsFolder(offer.folder);
    return result;
  }
  // Marked undone only when nothing is left that a second try could put
  // back: a rename that failed or a name taken again keeps the run on offer,
  // so the names it still holds are not lost to undo. (A file gone since is
  // gone for every try.)
  if (!all_gone) return result;
  const std::string marked =
      Append(*store.folder, offer.journal_file, engine::EncodeUndone(result.renamed_back));
  if (!marked.empty()) result.problem = "已撤销，但无法在撤销记录中记下：" + marked;
  return result;
}

std::string KeepNames(const UndoOffer& offer) {
  std::string problem;
  const OpenedFolder store = OpenForUndo(problem);
  if (!store.folder) return store.absent ? std::string() : store.problem;
  // The offer may have let the journal go while its question was open; in
  // the meantime another process may have undone the run or kept its names.
  const std::shared_ptr<const void> lock =
      offer.lock ? offer.lock : LockRun(*store.folder, offer.journal_file);
  if (!lock) return {};
  const engine::JournalReading reading = ReadRun(*store.folder, offer.journal_file, false).reading;
  if (reading.ok() && (reading.run.finished || reading.run.undone)) return {};
  return Append(*store.folder, offer.journal_file,
                engine::EncodeFinished(offer.run.failed.size(), false));
}

}  // namespace kestrova::platform
