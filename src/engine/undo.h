#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/journal.h"
#include "engine/rename_run.h"

namespace kestrova::engine {

// A file as the folder holds it under one name.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What the folder holds now, as the platform reads it.
class FolderView {
 public:
  virtual ~FolderView() = default;
  // The file under `name`, or nothing when there is none.
  virtual std::optional<FileId> Find(const std::string& name) = 0;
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
// reported. The renames are gone through last first, as the undo will, so
// each sees the names the earlier steps give back.
UndoPlan PlanUndo(const JournalRun& run, FolderView& folder);

inline constexpr std::string_view kUndoQuestionTemplate = "撤销上次更名吗？%1 个文件将改回原名。";
// "撤销上次更名吗？N 个文件将改回原名。"
std::string UndoQuestion(std::size_t renames_back);
// "有 N 个文件未能改回原名 !" and one line per pair, "new → old：reason",
// as the failure report of a run.
std::string UndoFailureReport(std::span<const FailedRename> failures);
// "已改回 N 个文件", and the failures when there were any.
std::string UndoSummary(std::size_t renamed_back, std::size_t failed);

}  // namespace kestrova::engine
