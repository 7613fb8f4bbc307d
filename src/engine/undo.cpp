#include "engine/undo.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "engine/ascii.h"

namespace kestrova::engine {
namespace {

// A skipped pair's reason as its code in the table; 0 is a pair not skipped.
constexpr FileError kSkipReasons[] = {FileError::None, FileError::NotFound, FileError::TargetExists,
                                      FileError::NotTheRunsFile};
constexpr std::size_t kCodeBits = 2;
constexpr std::size_t kCodesAByte = 8 / kCodeBits;

// 0 for a reason the table does not hold.
std::size_t CodeOf(FileError error) {
  const auto* found = std::find(std::begin(kSkipReasons) + 1, std::end(kSkipReasons), error);
  return found == std::end(kSkipReasons)
             ? 0
             : static_cast<std::size_t>(found - std::begin(kSkipReasons));
}

// Where the folder leaves one rename of a run, read from its exact names.
enum class PairState {
  NewNameOnly,  // the rename was done
  OldNameOnly,  // the file is under its old name: undone already, or never reached
  LinkPair,     // one file under both names: cut between link and unlink
  Placeholder,  // the file under its old name, the new one held by the run's empty file
  BothTaken,    // two files: the old name was taken again
  Neither,      // the file has gone
  NotTheRuns,   // another file holds the new name
};

bool HoldsTheRunsFile(const JournalRun& run, const PlannedRename& pair, const std::string& name,
                      FolderView& folder) {
  // Earlier builds' journals name no identity: no look at the file is needed.
  return !run.identifies_files() || IsTheRunsFile(run, pair.identity, folder.Identify(name));
}

PairState StateOf(const JournalRun& run, const PlannedRename& pair, FolderView& folder) {
  const bool has_new = folder.Has(pair.new_name);
  const bool has_old = folder.Has(pair.old_name);
  if (has_new && has_old) {
    if (folder.AreLinksOfOneFile(pair.new_name, pair.old_name)) return PairState::LinkPair;
    if (!run.finished && IsCutShortPlaceholder(run, folder.Identify(pair.new_name)) &&
        HoldsTheRunsFile(run, pair, pair.old_name, folder))
      return PairState::Placeholder;
    return PairState::BothTaken;
  }
  if (has_new)
    return HoldsTheRunsFile(run, pair, pair.new_name, folder) ? PairState::NewNameOnly
                                                              : PairState::NotTheRuns;
  return has_old ? PairState::OldNameOnly : PairState::Neither;
}

}  // namespace

void ListedNames::Move(const std::string& from, const std::string* to) {
  names_.erase(from);
  if (to) names_.insert(*to);
  if (folded_.empty()) return;
  const auto [first, last] = folded_.equal_range(AsciiLower(from));
  for (auto it = first; it != last; ++it) {
    if (it->second == from) {
      folded_.erase(it);
      break;
    }
  }
  if (to) folded_.emplace(AsciiLower(*to), *to);
}

std::string ListedNames::CaseAliasOf(const std::string& name) {
  // Made when a rename back first fails, kept as the names move after.
  if (folded_.empty()) {
    for (const std::string& listed : names_) folded_.emplace(AsciiLower(listed), listed);
  }
  const auto [first, last] = folded_.equal_range(AsciiLower(name));
  for (auto it = first; it != last; ++it) {
    if (it->second != name) return it->second;
  }
  return {};
}

void SkippedPairs::Add(SkippedPair pair) {
  const std::size_t code = CodeOf(pair.error);
  // A reason the table cannot hold would be lost from the report.
  if (code == 0) throw std::invalid_argument("a pair skipped for a reason a plan never finds");
  const std::size_t byte = pair.index / kCodesAByte;
  const std::size_t shift = pair.index % kCodesAByte * kCodeBits;
  if (byte >= codes_.size()) codes_.resize(byte + 1);
  const std::size_t was = (codes_[byte] >> shift) & 3u;
  if (was != 0) {
    --counts_[was];
    --size_;
  }
  codes_[byte] = static_cast<std::uint8_t>((codes_[byte] & ~(3u << shift)) | code << shift);
  ++counts_[code];
  ++size_;
}

bool SkippedPairs::AllAre(FileError error) const {
  const std::size_t code = CodeOf(error);
  return code == 0 ? empty() : counts_[code] == size_;
}

void SkippedPairs::ForEach(const std::function<bool(SkippedPair)>& each) const {
  std::size_t left = size_;
  for (std::size_t byte = codes_.size(); left > 0 && byte-- > 0;) {
    if (codes_[byte] == 0) continue;
    for (std::size_t k = kCodesAByte; k-- > 0;) {
      const std::size_t code = (codes_[byte] >> (k * kCodeBits)) & 3u;
      if (code == 0) continue;
      --left;
      if (!each({byte * kCodesAByte + k, kSkipReasons[code]})) return;
    }
  }
}

bool UndoPlan::NoneIsTheRuns() const {
  return steps.empty() && !skipped.empty() && skipped.AllAre(FileError::NotTheRunsFile);
}

namespace {

// Whether the file was last changed since the run began: FAT keeps times to
// two seconds, and a driver may stamp them from a coarse clock (time()), a
// tick behind the one the run read.
bool ChangedSinceTheRunBegan(const JournalRun& run, const FileIdentity& now) {
  constexpr std::int64_t kCoarsestTime = 3'000'000'000;
  return now.modified_ns + kCoarsestTime >= run.time_ns;
}

}  // namespace

bool IsTheRunsFile(const JournalRun& run, const FileIdentity& recorded, const FileIdentity& now) {
  if (!run.identifies_files()) return true;
  if (recorded.kind == FileIdentity::Kind::Unknown || now.kind != recorded.kind) return false;
  if (run.numbers_kept) {
    // A number freed by a removed file may be given to the next one made;
    // its birth time tells them apart where the file system keeps one.
    return now.number == recorded.number &&
           (recorded.born_ns == 0 || now.born_ns == 0 || now.born_ns == recorded.born_ns);
  }
  // Some drivers (fusefat) give a file they rename the time of the rename.
  return now.size == recorded.size &&
         (now.modified_ns == recorded.modified_ns || ChangedSinceTheRunBegan(run, now));
}

bool IsCutShortPlaceholder(const JournalRun& run, const FileIdentity& now) {
  return !run.finished && now.kind == FileIdentity::Kind::Regular && now.size == 0 &&
         ChangedSinceTheRunBegan(run, now);
}

UndoPlan PlanUndo(const JournalRun& run, PlannedRenames& renames, FolderView& folder,
                  const std::function<void()>& each_pair) {
  UndoPlan plan;
  const std::unordered_set<std::uint64_t> failed(run.failed.begin(), run.failed.end());
  for (std::size_t i = renames.size(); i-- > 0;) {
    if (each_pair) each_pair();
    if (failed.contains(i)) continue;
    const PlannedRename* read = renames.At(i);
    if (!read) {
      plan = {};
      plan.problem = kJournalChanged;
      return plan;
    }
    const PlannedRename& rename = *read;
    switch (StateOf(run, rename, folder)) {
      case PairState::NewNameOnly:
        plan.steps.push_back({UndoStep::Action::RenameBack, i});
        ++plan.renames_back;
        folder.Move(rename.new_name, &rename.old_name);
        break;
      case PairState::LinkPair:
      case PairState::Placeholder:
        plan.steps.push_back({UndoStep::Action::DropNewName, i});
        folder.Move(rename.new_name, nullptr);
        break;
      case PairState::NotTheRuns:
        plan.skipped.Add({i, FileError::NotTheRunsFile});
        break;
      case PairState::BothTaken:
        plan.skipped.Add({i, FileError::TargetExists});
        break;
      case PairState::Neither:
        plan.skipped.Add({i, FileError::NotFound});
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
  const auto planned = static_cast<std::size_t>(run.planned);
  plan.steps.reserve(planned - std::min(planned, failed.size()));
  for (std::size_t i = planned; i-- > 0;) {
    if (!failed.contains(i)) plan.steps.push_back({UndoStep::Action::RenameBack, i});
  }
  plan.renames_back = plan.steps.size();
  return plan;
}

FailedStepJudgement ExplainFailedStep(const JournalRun& run, const PlannedRename& pair,
                                      const FileResult& failure, FolderView& folder) {
  switch (StateOf(run, pair, folder)) {
    case PairState::OldNameOnly:
      return {FailedStep::AlreadyBack, {}};
    case PairState::LinkPair:
    case PairState::Placeholder:
      return {FailedStep::DropNewName, {}};
    case PairState::NotTheRuns:
      return {FailedStep::Report, {FileError::NotTheRunsFile, {}}};
    case PairState::BothTaken:
      return {FailedStep::Report, {FileError::TargetExists, {}}};
    case PairState::Neither:
      return {FailedStep::Report, {FileError::NotFound, {}}};
    case PairState::NewNameOnly:
      break;
  }
  // Both names as they should be, and still refused: the system's reason,
  // and on a medium that ignores case the name that is really in the way.
  FailedStepJudgement judged{FailedStep::Report, failure};
  if (failure.error == FileError::TargetExists)
    judged.reason.system_message = folder.CaseAliasOf(pair.old_name);
  return judged;
}

std::string UndoQuestion(std::size_t renames_back) {
  std::string text(kUndoQuestionTemplate);
  text.replace(text.find("%1"), 2, std::to_string(renames_back));
  return text;
}

std::string UndoFailureReport(std::span<const FailedRename> failures) {
  return UndoFailureReport(failures.size(),
                           failures.first(std::min(failures.size(), kMaxReportedFailures)));
}

std::string UndoFailureReport(std::size_t count, std::span<const FailedRename> first) {
  std::string report = FailureReport(count, first);
  // The same lines as a run's report; only the heading says what failed.
  const std::string_view run_heading = " 个文件未能更名 !";
  report.replace(report.find(run_heading), run_heading.size(), " 个文件未能改回原名 !");
  return report;
}

std::optional<FailedRename> SkippedRename(SkippedPair pair, PlannedRenames& renames) {
  const PlannedRename* read = renames.At(pair.index);
  if (!read) return std::nullopt;
  return FailedRename{read->new_name, read->old_name, FileResult{pair.error, {}}};
}

std::optional<std::string> UndoFailureReport(const SkippedPairs& skipped, PlannedRenames& renames) {
  std::vector<FailedRename> first;
  bool read = true;
  skipped.ForEach([&](SkippedPair pair) {
    std::optional<FailedRename> failure = SkippedRename(pair, renames);
    read = failure.has_value();
    if (read) first.push_back(std::move(*failure));
    return read && first.size() < kMaxReportedFailures;
  });
  if (!read) return std::nullopt;
  return UndoFailureReport(skipped.size(), first);
}

std::string UndoSummary(std::size_t renamed_back, std::size_t failed) {
  std::string summary = "已改回 " + std::to_string(renamed_back) + " 个文件";
  if (failed > 0) summary += "，" + std::to_string(failed) + " 个文件未能改回原名";
  return summary;
}

}  // namespace kestrova::engine
