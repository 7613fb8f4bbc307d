#include "engine/undo.h"

#include <algorithm>
#include <unordered_set>

namespace kestrova::engine {
namespace {

FailedRename Skipped(const PlannedRename& rename, RenameError error) {
  return {rename.new_name, rename.old_name, RenameResult{error, {}}};
}

// Where the folder leaves one rename of a run, read from its exact names.
enum class PairState {
  NewNameOnly,  // the rename was done
  OldNameOnly,  // the file is under its old name: undone already, or never reached
  LinkPair,     // one file under both names: cut between link and unlink
  BothTaken,    // two files: the old name was taken again
  Neither,      // the file has gone
};

PairState StateOf(const PlannedRename& pair, FolderView& folder) {
  const bool has_new = folder.Has(pair.new_name);
  const bool has_old = folder.Has(pair.old_name);
  if (has_new && has_old) {
    return folder.AreLinksOfOneFile(pair.new_name, pair.old_name) ? PairState::LinkPair
                                                                  : PairState::BothTaken;
  }
  if (has_new) return PairState::NewNameOnly;
  return has_old ? PairState::OldNameOnly : PairState::Neither;
}

}  // namespace

UndoPlan PlanUndo(const JournalRun& run, FolderView& folder,
                  const std::function<void()>& each_pair) {
  UndoPlan plan;
  const std::unordered_set<std::uint64_t> failed(run.failed.begin(), run.failed.end());
  for (std::size_t i = run.renames.size(); i-- > 0;) {
    if (each_pair) each_pair();
    if (failed.contains(i)) continue;
    const PlannedRename& rename = run.renames[i];
    switch (StateOf(rename, folder)) {
      case PairState::NewNameOnly:
        plan.steps.push_back({UndoStep::Action::RenameBack, i});
        ++plan.renames_back;
        folder.Move(rename.new_name, &rename.old_name);
        break;
      case PairState::LinkPair:
        plan.steps.push_back({UndoStep::Action::DropNewName, i});
        folder.Move(rename.new_name, nullptr);
        break;
      case PairState::BothTaken:
        plan.skipped.push_back(Skipped(rename, RenameError::TargetExists));
        break;
      case PairState::Neither:
        plan.skipped.push_back(Skipped(rename, RenameError::NotFound));
        break;
      case PairState::OldNameOnly:
        break;
    }
  }
  return plan;
}

UndoPlan PlanRenamesBack(const JournalRun& run) {
  UndoPlan plan;
  const std::unordered_set<std::uint64_t> failed(run.failed.begin(), run.failed.end());
  plan.steps.reserve(run.renames.size() - std::min(run.renames.size(), failed.size()));
  for (std::size_t i = run.renames.size(); i-- > 0;) {
    if (!failed.contains(i)) plan.steps.push_back({UndoStep::Action::RenameBack, i});
  }
  plan.renames_back = plan.steps.size();
  return plan;
}

FailedStepJudgement ExplainFailedStep(const PlannedRename& pair, const RenameResult& failure,
                                      FolderView& folder) {
  switch (StateOf(pair, folder)) {
    case PairState::OldNameOnly:
      return {FailedStep::AlreadyBack, {}};
    case PairState::LinkPair:
      return {FailedStep::DropNewName, {}};
    case PairState::BothTaken:
      return {FailedStep::Report, {RenameError::TargetExists, {}}};
    case PairState::Neither:
      return {FailedStep::Report, {RenameError::NotFound, {}}};
    case PairState::NewNameOnly:
      break;
  }
  // Both names as they should be, and still refused: the system's reason.
  return {FailedStep::Report, failure};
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
