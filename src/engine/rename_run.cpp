#include "engine/rename_run.h"

#include <algorithm>
#include <limits>

#include "engine/ascii.h"
#include "engine/integer_text.h"
#include "engine/naming.h"
#include "engine/visible_text.h"

namespace kestrova::engine {
namespace {

// The request's number settings, parsed once, beside its identifier.
struct NamingSettings {
  std::string identifier;
  bool in_front = true;
  std::int32_t width = 0;
  std::int32_t start = 0;
};

// Whether the name holds the identifier where every new name of that length
// does; a name without it cannot be a new name, and needs no composing.
bool HasIdentifierInPlace(std::string_view name, const NamingSettings& naming) {
  const std::size_t at = naming.in_front ? 0 : std::size_t(std::max(naming.width, 0));
  return EqualsIgnoringAsciiCase(name.substr(at, naming.identifier.size()), naming.identifier);
}

bool MayNameFiles(std::string_view identifier, const NameRules& rules) {
  return rules.refused_in_identifier.empty() ||
         identifier.find_first_of(rules.refused_in_identifier) == std::string_view::npos;
}

// Every new name ends in the same "." and extension, so the first tells for all.
bool NamesEndInDotOrSpace(NewFileNames& names) {
  const std::string& name = names.Of(0);
  return name.ends_with('.') || name.ends_with(' ');
}

// The length of a name as the system counts it: bytes, or the UTF-16 units
// its UTF-8 takes (a four-byte sequence is two units, any other one).
std::size_t NameLength(std::string_view name, const NameRules& rules) {
  if (!rules.counts_utf16_units) return name.size();
  std::size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

// Whether every new name starts with "." and so hides its file. The number
// part is empty for every index or for none, and when present starts with a
// digit or "-", so the first file's name tells for all of them.
bool NamesHideFiles(NewFileNames& names) {
  return names.Of(0).starts_with('.');
}

// The run's plan for the journal, composed with the names the passes use.
class ComposedPlan final : public RunPlan {
 public:
  ComposedPlan(SelectedNames selected, NewFileNames& names) : selected_(selected), names_(names) {}
  std::size_t size() const override { return selected_.size(); }
  const std::string& OldName(std::size_t index) override { return selected_[index]; }
  const std::string& NewName(std::size_t index) override { return names_.Of(index); }

 private:
  SelectedNames selected_;
  NewFileNames& names_;
};

RunOutcome Refusal(RunStatus status, std::string_view message, std::size_t index = 0) {
  RunOutcome outcome;
  outcome.status = status;
  outcome.conflict_index = index;
  outcome.message = message;
  return outcome;
}

}  // namespace

RunOutcome RunRename(SelectedNames selected, const RunRequest& request, ProgressRule& progress,
                     FolderRenamer& folder, RunJournal* journal) {
  // The bar's range is an int32; a selection beyond it saturates rather than wraps.
  const auto steps = static_cast<std::int32_t>(
      std::min<std::size_t>(2 * selected.size(), std::numeric_limits<std::int32_t>::max()));
  progress.SetMaximum(steps);
  progress.SetStep(1);
  progress.AdvanceBy(steps);

  NamingSettings naming;
  naming.width = ParseInteger(request.width);
  naming.start = ParseInteger(request.start);
  if (naming.width > kMaxWidth) return Refusal(RunStatus::WidthRefused, kWidthRefusedMessage);

  naming.identifier = request.identifier;
  const NameRules& rules = request.rules;
  if (!MayNameFiles(naming.identifier, rules)) {
    return Refusal(RunStatus::IdentifierRefused, rules.identifier_message);
  }
  naming.in_front = request.in_front;
  // Both passes and the journal take their names from this one composer.
  NewFileNames names(naming.identifier, request.extension, naming.start, naming.width,
                     naming.in_front);
  if (NamesHideFiles(names))
    return Refusal(RunStatus::HiddenNameRefused, kHiddenNameRefusedMessage);
  if (rules.refuses_trailing_dot_or_space && NamesEndInDotOrSpace(names)) {
    return Refusal(RunStatus::TrailingDotOrSpaceRefused, kTrailingDotOrSpaceRefusedMessage);
  }
  // The numbers grow from the first file to the last, so those two names are
  // the longest; a name the system refuses would fail every rename, and the
  // journal would hold names no undo takes.
  if (!selected.empty() &&
      std::max(NameLength(names.Of(0), rules), NameLength(names.Of(selected.size() - 1), rules)) >
          rules.max_name_length)
    return Refusal(RunStatus::NameTooLongRefused, kNameTooLongRefusedMessage);
  // Renaming up to the first repeat and failing every file after it would
  // leave the folder half renamed.
  if (NumbersRepeat(selected.size(), naming.start, naming.width))
    return Refusal(RunStatus::NamesRepeat, kRepeatedNamesMessage);

  // The list was read from the folder the renamer holds; should its path lead
  // elsewhere now, what the user saw is not what would be renamed.
  if (!folder.IsStillAtItsPath()) return Refusal(RunStatus::FolderChanged, kFolderChangedMessage);

  // The names are relative to one folder, so comparing them compares the
  // paths; a name of another length cannot be the new one, and needs no
  // composing, unless each new name must be looked at for a device's.
  const std::size_t new_length = names.Length();
  for (std::size_t i = 0; i < selected.size(); ++i) {
    progress.StepIt();
    const std::string& old_name = selected[i];
    const bool may_be_its_own =
        old_name.size() == new_length && HasIdentifierInPlace(old_name, naming);
    if (!rules.refuses_device_names && !may_be_its_own) continue;
    const std::string& new_name = names.Of(i);
    if (rules.refuses_device_names && IsDeviceName(new_name)) {
      return Refusal(RunStatus::DeviceNameRefused, kDeviceNameRefusedMessage, i);
    }
    if (may_be_its_own && EqualsIgnoringAsciiCase(old_name, new_name)) {
      return Refusal(RunStatus::Conflict, kConflictMessage, i);
    }
  }

  if (journal) {
    ComposedPlan plan(selected, names);
    if (auto refused = journal->Begin(plan)) return Refusal(RunStatus::JournalRefused, *refused);
  }

  RunOutcome outcome;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    progress.StepIt();
    const std::string& new_name = names.Of(i);
    FileResult result = folder.Rename(selected[i], new_name);
    // Renaming never replaces, so a name taken by another file fails here and the run goes on.
    if (!result.ok()) {
      if (journal) journal->Failed(i);
      outcome.failures.push_back({selected[i], new_name, std::move(result)});
    }
  }
  if (journal) journal->Finished(outcome.failures.size());
  if (!outcome.failures.empty()) outcome.message = FailureReport(outcome.failures);
  return outcome;
}

std::string FailureReport(std::span<const FailedRename> failures) {
  return FailureReport(failures.size(),
                       failures.first(std::min(failures.size(), kMaxReportedFailures)));
}

std::string FailureReport(std::size_t count, std::span<const FailedRename> first) {
  std::string report = "有 " + std::to_string(count) + " 个文件未能更名 !";
  for (const FailedRename& failure : first.first(std::min(first.size(), kMaxReportedFailures))) {
    // A name's own line break or escape sequence would make a line of its own.
    report.append("\n")
        .append(VisibleText(failure.old_name))
        .append(" → ")
        .append(VisibleText(failure.new_name))
        .append("：")
        .append(ReasonText(failure.result));
  }
  if (count > kMaxReportedFailures) report.append("\n……");
  return report;
}

}  // namespace kestrova::engine
