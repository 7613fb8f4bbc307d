#include "engine/rename_run.h"

#include <algorithm>
#include <limits>

#include "engine/ascii.h"
#include "engine/integer_text.h"
#include "engine/naming.h"

namespace kestrova::engine {
namespace {

// What both passes name their files from. Read from the window once, so the
// check pass and the rename pass compose the very same paths.
struct NamingSettings {
  std::string folder;
  std::string extension;
  std::string identifier;
  bool in_front = true;
  std::int32_t width = 0;
  std::int32_t start = 0;
};

// Forms the old and the new path of each file in buffers kept across files,
// so that a run over many files allocates only while the names grow.
class PathComposer {
 public:
  PathComposer(const NamingSettings& naming, SelectedNames selected)
      : naming_(naming), selected_(selected) {}

  void Compose(std::size_t index) {
    old_path_.clear();
    AppendOldPath(old_path_, naming_.folder, selected_[index]);
    new_base_.clear();
    AppendNewName(new_base_, naming_.identifier, index, naming_.start, naming_.width,
                  naming_.in_front);
    new_path_.clear();
    AppendNewPath(new_path_, naming_.folder, new_base_, naming_.extension);
  }

  const std::string& old_path() const { return old_path_; }
  const std::string& new_path() const { return new_path_; }
  // The new base + "." + extension.
  std::string new_name() const {
    std::string name;
    AppendNewFileName(name, new_base_, naming_.extension);
    return name;
  }

 private:
  const NamingSettings& naming_;
  SelectedNames selected_;
  std::string old_path_;
  std::string new_base_;
  std::string new_path_;
};

// A "/" would send files into another folder, and a NUL would cut the path short.
bool MayNameFiles(std::string_view identifier) {
  return identifier.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

RunOutcome Refusal(RunStatus status, std::string_view message, std::size_t index = 0) {
  RunOutcome outcome;
  outcome.status = status;
  outcome.conflict_index = index;
  outcome.message = message;
  return outcome;
}

}  // namespace

RunOutcome RunRename(SelectedNames selected, RunSettings& settings, ProgressIndicator& progress,
                     Renamer& renamer) {
  // The bar's range is an int32; a selection beyond it saturates rather than wraps.
  const auto steps = static_cast<std::int32_t>(
      std::min<std::size_t>(2 * selected.size(), std::numeric_limits<std::int32_t>::max()));
  progress.SetMaximum(steps);
  progress.SetStep(1);
  progress.AdvanceBy(steps);

  NamingSettings naming;
  naming.width = ParseInteger(settings.WidthText());
  naming.start = ParseInteger(settings.StartText());
  if (naming.width > kMaxWidth) return Refusal(RunStatus::WidthRefused, kWidthRefusedMessage);

  naming.identifier = settings.IdentifierText();
  if (!MayNameFiles(naming.identifier)) {
    return Refusal(RunStatus::IdentifierRefused, kIdentifierRefusedMessage);
  }
  naming.folder = settings.FolderText();
  naming.extension = settings.ExtensionText();
  naming.in_front = settings.InFront();

  PathComposer paths(naming, selected);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    progress.StepIt();
    paths.Compose(i);
    if (EqualsIgnoringAsciiCase(paths.old_path(), paths.new_path())) {
      return Refusal(RunStatus::Conflict, kConflictMessage, i);
    }
  }

  RunOutcome outcome;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    progress.StepIt();
    paths.Compose(i);
    RenameResult result = renamer.Rename(paths.old_path(), paths.new_path());
    // Renaming never replaces, so a name taken by another file fails here and the run goes on.
    if (!result.ok())
      outcome.failures.push_back({selected[i], paths.new_name(), std::move(result)});
  }
  if (!outcome.failures.empty()) outcome.message = FailureReport(outcome.failures);
  return outcome;
}

std::string ReasonText(const RenameResult& result) {
  switch (result.error) {
    case RenameError::TargetExists:
      return "目标文件已存在";
    case RenameError::NotFound:
      return "文件不存在";
    case RenameError::PermissionDenied:
      return "没有权限";
    case RenameError::NameTooLong:
      return "文件名太长";
    case RenameError::Other:
    case RenameError::None:
      break;
  }
  return result.system_message;
}

std::string FailureReport(std::span<const FailedRename> failures) {
  std::string report = "有 " + std::to_string(failures.size()) + " 个文件未能更名 !";
  for (const FailedRename& failure :
       failures.first(std::min(failures.size(), kMaxReportedFailures))) {
    report.append("\n")
        .append(failure.old_name)
        .append(" → ")
        .append(failure.new_name)
        .append("：")
        .append(ReasonText(failure.result));
  }
  if (failures.size() > kMaxReportedFailures) report.append("\n……");
  return report;
}

}  // namespace kestrova::engine
