#pragma once

// What the journal does the same way on every system: which run files count
// and in what order, which go when pruned, and how an undo is found, offered
// and carried out. Each system reaches its journal folder and the run's
// folder through the two interfaces below.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rename_run.h"
#include "engine/undo.h"
#include "engine/visible_text.h"
#include "platform/interval_pacer.h"
#include "platform/journal.h"

namespace kestrova::platform::journal {

// The header record is the magic, the version and a record of at most a path.
inline constexpr std::size_t kHeaderReadLimit = 12 + 9 + 40 + 65536;

using engine::Quoted;
// A run file's name: the time first, so that names sort oldest first.
std::string RunFileName(std::int64_t time_ns, std::int64_t pid);
// The time a new run's file is named after: now, or just after the newest
// run when the clock has been set back since, so that the newest run's file
// always sorts last (pruning keeps it, undo finds it first).
std::int64_t RunTimeAfter(const std::vector<std::string>& newest_first, std::int64_t now);
bool IsRunFileName(std::string_view name);
// The run files among `names`, newest first.
std::vector<std::string> NewestFirst(std::vector<std::string> names);
// The run files (newest first) that go when a run has finished.
std::vector<std::string> BeyondKept(const std::vector<std::string>& newest_first);
// An undo asked for while another undo of the same run goes on.
inline constexpr std::string_view kUndoBusy = "撤销正在进行 ! 请稍后再试 ！";
// The message of a run refused because its journal cannot be written.
std::string Refused(const std::string& why);

class Pacer;

// The run's folder, opened for its undo.
class RunFolder {
 public:
  virtual ~RunFolder() = default;
  virtual engine::FolderRenamer& Renamer() = 0;
  // The folder's names as they are now, read whole (a step of the pacer a name).
  virtual std::unique_ptr<engine::FolderView> ReadNames(Pacer& pacer) = 0;
  // Removes one name of a file that has another; why not, when it cannot.
  virtual engine::RenameResult RemoveName(const std::string& name) = 0;
};

// A new run's journal file, held open for the run's marks and locked as long
// as it is: while it is, the run is still going.
class RunFile {
 public:
  virtual ~RunFile() = default;
  // Each a problem, or empty.
  virtual std::string Write(std::string_view bytes) = 0;
  virtual std::string Flush() = 0;
};

// The journal folder, open.
class JournalStore {
 public:
  virtual ~JournalStore() = default;
  // A run file made new (never through a link, never over a file that is
  // there) and locked; null, and `problem`, when it cannot be made.
  virtual std::unique_ptr<RunFile> CreateRunFile(const std::string& name, std::string& problem) = 0;
  // The folder's own entries on the disk too, a new run file's name among
  // them; a problem, or empty.
  virtual std::string FlushFolder() = 0;
  virtual void Remove(const std::string& name) = 0;
  // For messages.
  virtual std::string FilePath(const std::string& name) const = 0;
  virtual std::vector<std::string> RunFiles() = 0;  // newest first
  virtual engine::JournalReading Read(const std::string& name, bool header_only) = 0;
  // The file's last engine::kLastMarkBytes bytes (fewer when it is shorter);
  // empty when it cannot be read.
  virtual std::string ReadTail(const std::string& name) = 0;
  // Appends a record and flushes it; a problem, or empty.
  virtual std::string Append(const std::string& name, const std::string& record) = 0;
  // The run file locked as a run holds it while it renames; null when
  // another process holds it (a run still going, or another undo).
  virtual std::shared_ptr<const void> Lock(const std::string& name) = 0;
  // Whether the process that ran `run` has ended, as far as the system can tell.
  virtual bool ProcessIsGone(const engine::JournalRun& run) = 0;
  // Removes the run file when it is empty, nobody holds it and it was last
  // written a while ago (a run that has just made it has yet to lock and
  // fill it): what a crash while the plan was written leaves.
  virtual void RemoveIfEmpty(const std::string& name) = 0;
  // The run's folder at `path`, when that still leads to the folder the run
  // renamed in; otherwise null and `problem` says why.
  virtual std::unique_ptr<RunFolder> OpenRunFolder(const engine::JournalRun& run,
                                                   const std::string& path,
                                                   std::string& problem) = 0;
};

// Calls a keep-alive at a step when its interval has passed since the last
// call (or since the pacer was made). It reads the system's coarse clock, a
// few nanoseconds a step: a plan of a million names steps two million times.
class Pacer {
 public:
  static constexpr std::chrono::milliseconds kInterval{50};
  explicit Pacer(const KeepAlive& keep_alive);
  void Step();
  bool active() const { return static_cast<bool>(keep_alive_); }

 private:
  const KeepAlive& keep_alive_;
  IntervalPacer pacer_;
};

// Runs one blocking call (a flush to a slow disk) on a thread of its own
// while this thread steps the pacer; the call's result.
template <typename Call>
auto KeptAlive(Pacer& pacer, Call call) {
  if (!pacer.active()) return call();
  auto done = std::async(std::launch::async, std::move(call));
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) pacer.Step();
  return done.get();
}

// The folder an undo was asked for, as the system sees it now.
struct WantedFolder {
  std::string path;
  bool exists = true;
  // Whether a run's header names this folder: by its path, or by the
  // identity the folder had when the run renamed in it.
  std::function<bool(const engine::JournalRun& run)> is_run_folder;
};

// This process, as a run's header names it (each system's own).
std::int64_t CurrentProcessId();

// The journal folder opened, and made when it is not there; or null and the problem.
using OpenStoreToWrite = std::function<std::unique_ptr<JournalStore>(std::string& problem)>;

// The journal of a run, the same on every system: the plan written and
// flushed before the first rename, a mark for each failed rename, the
// finished mark after the last, then the runs beyond kKeptRuns pruned.
// The run's header names the folder and its identity (no folder when it
// could not be opened).
std::unique_ptr<engine::RunJournal> MakeRunJournal(
    const std::shared_ptr<const ListedFolder>& folder, OpenStoreToWrite open_store,
    KeepAlive keep_alive);

UndoOffer FindLastRun(JournalStore& store, const WantedFolder& folder,
                      const KeepAlive& keep_alive = {},
                      Planning planning = Planning::ReadTheFolderFirst);
UndoOffer FindCutShortRun(JournalStore& store, const KeepAlive& keep_alive = {});
UndoResult CarryOutUndo(JournalStore& store, const UndoOffer& offer,
                        const KeepAlive& keep_alive = {});
std::string KeepNames(JournalStore& store, const UndoOffer& offer);

}  // namespace kestrova::platform::journal
