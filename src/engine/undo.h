#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  void Move(const std::string& from, const std::string* to) override {
    names_.erase(from);
    if (to) names_.insert(*to);
  }

 private:
  std::unordered_set<std::string> names_;
};

struct UndoStep {
  enum class Action {
    RenameBack,   // the rename was done: the new name goes back to the old one
    DropNewName,  // cut between link and unlink: the file has both names
  };
  Action action = Action::RenameBack;
  std::size_t index = 0;  // into the run's renames
};

struct UndoPlan {
  std::vector<UndoStep> steps;  // in the order to carry out: last rename first
  // Pairs that cannot go back, as renames from the new name to the old one.
  std::vector<FailedRename> skipped;
  std::size_t renames_back = 0;  // the RenameBack steps

  bool empty() const { return steps.empty() && skipped.empty(); }
};

// Which renames of `run` to reverse, read from the folder itself: a rename
// whose old name is gone and whose new name is there was done; one whose file
// is under both names was cut short between link and unlink; a rename that
// failed, or that a run cut short never reached, is left alone. A done rename
// whose new name has gone, or whose old name is taken again, is skipped and
// reported. The renames are gone through last first, as the undo will, and
// each planned step is told to the view, so each sees the names the earlier
// steps give back. `each_pair` is called once a pair, when given.
UndoPlan PlanUndo(const JournalRun& run, FolderView& folder,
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
  RenameResult reason;
};
FailedStepJudgement ExplainFailedStep(const PlannedRename& pair, const RenameResult& failure,
                                      FolderView& folder);

inline constexpr std::string_view kUndoQuestionTemplate = "撤销上次更名吗？%1 个文件将改回原名。";
// "撤销上次更名吗？N 个文件将改回原名。"
std::string UndoQuestion(std::size_t renames_back);
// "有 N 个文件未能改回原名 !" and one line per pair, "new → old：reason",
// as the failure report of a run.
std::string UndoFailureReport(std::span<const FailedRename> failures);
// "已改回 N 个文件", and the failures when there were any.
std::string UndoSummary(std::size_t renamed_back, std::size_t failed);

}  // namespace kestrova::engine
