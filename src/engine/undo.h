#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/journal.h"
#include "engine/rename_run.h"

namespace kestrova::engine {

// The run's folder as an undo plan reads it: its names byte for byte, as its
// listing gives them. A folder that ignores letter case (FAT, exFAT, NTFS)
// finds "IMG_002.jpg" when asked for "IMG_002.JPG"; a lookup of that kind
// would mistake the next file of a camera renumber for this one.
class FolderView {
 public:
  virtual ~FolderView() = default;
  // Whether an entry of exactly this name is there.
  virtual bool Has(const std::string& name) = 0;
  // Whether the two names are two links of one file: the same file, with at
  // least two links. One entry found under two spellings is not.
  virtual bool AreLinksOfOneFile(const std::string& a, const std::string& b) = 0;
  // What the entry of exactly this name is now (the entry itself, not what
  // a link leads to); Unknown when it cannot be told.
  virtual FileIdentity Identify(const std::string& name) = 0;
  // The entry that holds `name` under another spelling of its letters, for
  // a folder that ignores case; empty when there is none.
  virtual std::string CaseAliasOf(const std::string& name) = 0;
  // Tells the view of a planned step: `from` has gone, and `to` holds its
  // file now unless it is null.
  virtual void Move(const std::string& from, const std::string* to) = 0;
};

// A view over the names a listing gave, each as spelled; whether two of them
// are links of one file is the system's to tell.
class ListedNames : public FolderView {
 public:
  void Add(std::string name) { names_.insert(std::move(name)); }
  bool Has(const std::string& name) override { return names_.contains(name); }
  void Move(const std::string& from, const std::string* to) override;
  // Letter case is folded as ASCII, as FAT and exFAT fold the names a camera gives.
  std::string CaseAliasOf(const std::string& name) override;

 private:
  std::unordered_set<std::string> names_;
  std::unordered_multimap<std::string, std::string> folded_;  // by the folded name
};

struct UndoStep {
  enum class Action {
    RenameBack,   // the rename was done: the new name goes back to the old one
    DropNewName,  // cut between link and unlink: the file has both names
  };
  // DropNewName also removes the empty file a run cut short had made to
  // hold the new name, when the file is still under its old one.
  Action action = Action::RenameBack;
  std::size_t index = 0;  // into the run's renames
};

// A pair that cannot go back: its index into the run's renames, and why.
struct SkippedPair {
  std::size_t index = 0;
  FileError error = FileError::NotFound;  // NotFound, TargetExists or NotTheRunsFile
};

// The pairs a plan cannot give back. Anyone who can write into the journal
// folder can write a plan of millions of renames whose files are not there,
// so each pair costs two bits of a table over the run's renames, not its
// names: those are read back from the journal for the lines a report shows.
class SkippedPairs {
 public:
  void Add(SkippedPair pair);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether every pair was skipped for this reason.
  bool AllAre(FileError error) const;
  // Calls `each` with the pairs, last rename first, as long as it returns true.
  void ForEach(const std::function<bool(SkippedPair)>& each) const;

 private:
  std::vector<std::uint8_t> codes_;  // four renames a byte
  std::size_t size_ = 0;
  std::size_t counts_[4] = {};  // by code
};

struct UndoPlan {
  std::vector<UndoStep> steps;  // in the order to carry out: last rename first
  // Pairs that cannot go back, as renames from the new name to the old one.
  SkippedPairs skipped;
  std::size_t renames_back = 0;  // the RenameBack steps
  std::string problem;           // the journal could not be read again

  bool empty() const { return steps.empty() && skipped.empty(); }
  // Whether no file under the run's new names is the run's: another folder
  // (another card) at the run's path.
  bool NoneIsTheRuns() const;
};

// Whether the file now under a run's new name is the one the run renamed:
// the same kind of entry, and the same number where the volume keeps
// numbers (a file edited in place since stays the run's), else the same
// size and the modification time recorded or one since the run began (a
// driver may give a file it renames the time of the rename). A journal of
// an earlier build names no identity; its names alone tell, as they did then.
bool IsTheRunsFile(const JournalRun& run, const FileIdentity& recorded, const FileIdentity& now);
// Whether `now` is the empty file that a run cut short made to hold a new
// name before renaming over it (where the medium has neither a no-replace
// rename nor links).
bool IsCutShortPlaceholder(const JournalRun& run, const FileIdentity& now);

// Which renames of `run` to reverse, read from the folder itself: a rename
// whose old name is gone and whose new name is there was done; one whose file
// is under both names was cut short between link and unlink; a rename that
// failed, or that a run cut short never reached, is left alone. A done rename
// whose new name has gone, or whose old name is taken again, is skipped and
// reported. The renames are gone through last first, as the undo will, and
// each planned step is told to the view, so each sees the names the earlier
// steps give back. `each_pair` is called once a pair, when given.
UndoPlan PlanUndo(const JournalRun& run, PlannedRenames& renames, FolderView& folder,
                  const std::function<void()>& each_pair = {});

// Every rename of a finished run that did not fail, last first, to be renamed
// back without looking first: where nothing else touched the folder this is
// what PlanUndo would find, and each rename back that fails is looked into
// then (ExplainFailedStep).
UndoPlan PlanRenamesBack(const JournalRun& run);

// What a rename back that failed means, judged from the folder's names as
// they are after it.
enum class FailedStep {
  AlreadyBack,  // the new name is gone and the old one there: nothing to do
  DropNewName,  // both names are links of the file: the new one goes
  Report,       // reported as failed, with the reason given
};
struct FailedStepJudgement {
  FailedStep what = FailedStep::Report;
  FileResult reason;
};
FailedStepJudgement ExplainFailedStep(const JournalRun& run, const PlannedRename& pair,
                                      const FileResult& failure, FolderView& folder);

inline constexpr std::string_view kNotTheRunsFolder = "这不是那次更名的文件夹";
inline constexpr std::string_view kUndoQuestionTemplate = "撤销上次更名吗？%1 个文件将改回原名。";
// "撤销上次更名吗？N 个文件将改回原名。"
std::string UndoQuestion(std::size_t renames_back);
// "有 N 个文件未能改回原名 !" and one line per pair, "new → old：reason",
// as the failure report of a run.
std::string UndoFailureReport(std::span<const FailedRename> failures);
// The same report of `count` pairs, of which `first` holds the first
// kMaxReportedFailures (or all, when there are fewer).
std::string UndoFailureReport(std::size_t count, std::span<const FailedRename> first);
// A skipped pair as a rename from its new name back to its old one, its
// names read from `renames`; none when they cannot be read.
std::optional<FailedRename> SkippedRename(SkippedPair pair, PlannedRenames& renames);
// The report of a plan's skipped pairs; none when the names of a line it
// shows cannot be read.
std::optional<std::string> UndoFailureReport(const SkippedPairs& skipped, PlannedRenames& renames);
inline constexpr std::string_view kJournalChanged =
    "撤销记录在读取之后被改动 (changed since it was read)";
// "已改回 N 个文件", and the failures when there were any.
std::string UndoSummary(std::size_t renamed_back, std::size_t failed);

}  // namespace kestrova::engine
