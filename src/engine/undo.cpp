#include "engine/undo.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::engine {
namespace {

// The folder as it will be after the steps planned so far.
class PlannedFolder {
 public:
  explicit PlannedFolder(FolderView& folder) : folder_(folder) {}

  std::optional<FileId> Find(const std::string& name) {
    if (const auto changed = changes_.find(name); changed != changes_.end()) return changed->second;
    return folder_.Find(name);
  }
  void Set(const std::string& name, std::optional<FileId> file) { changes_[name] = file; }

 private:
  FolderView& folder_;
  std::unordered_map<std::string, std::optional<FileId>> changes_;
};

FailedRename Skipped(const PlannedRename& rename, RenameError error) {
  return {rename.new_name, rename.old_name, RenameResult{error, {}}};
}

}  // namespace

UndoPlan PlanUndo(const JournalRun& run, FolderView& folder) {
  UndoPlan plan;
  const std::unordered_set<std::uint64_t> failed(run.failed.begin(), run.failed.end());
  PlannedFolder names(folder);
  for (std::size_t i = run.renames.size(); i-- > 0;) {
    if (failed.contains(i)) continue;
    const PlannedRename& rename = run.renames[i];
    const std::optional<FileId> now_new = names.Find(rename.new_name);
    const std::optional<FileId> now_old = names.Find(rename.old_name);
    if (now_new && now_old && *now_new == *now_old) {
      plan.steps.push_back({UndoStep::Action::DropNewName, i});
      names.Set(rename.new_name, std::nullopt);
    } else if (now_new && !now_old) {
      plan.steps.push_back({UndoStep::Action::RenameBack, i});
      ++plan.renames_back;
      names.Set(rename.new_name, std::nullopt);
      names.Set(rename.old_name, now_new);
    } else if (now_new) {
      plan.skipped.push_back(Skipped(rename, RenameError::TargetExists));
    } else if (!now_old) {
      // Neither name is there: the file has gone since.
      plan.skipped.push_back(Skipped(rename, RenameError::NotFound));
    }
    // Otherwise the old name is there and the new one is not: the file is
    // under its old name already (an undo that did this pair before some
    // other failed, or a run cut short that never reached it).
  }
  return plan;
}

std::string UndoQuestion(std::size_t renames_back) {
  std::string text(kUndoQuestionTemplate);
  text.replace(text.find("%1"), 2, std::to_string(renames_back));
  return text;
}

std::string UndoFailureReport(std::span<const FailedRename> failures) {
  std::string report = FailureReport(failures);
  // The same lines as a run's report; only the heading says what failed.
  const std::string_view run_heading = " 个文件未能更名 !";
  report.replace(report.find(run_heading), run_heading.size(), " 个文件未能改回原名 !");
  return report;
}

std::string UndoSummary(std::size_t renamed_back, std::size_t failed) {
  std::string summary = "已改回 " + std::to_string(renamed_back) + " 个文件";
  if (failed > 0) summary += "，" + std::to_string(failed) + " 个文件未能改回原名";
  return summary;
}

}  // namespace kestrova::engine
