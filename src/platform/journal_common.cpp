#include "platform/journal_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kestrova::platform::journal {
namespace {

constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".journal";

std::string JournalProblem(const JournalStore& store, const std::string& name,
                           const std::string& why) {
  return "撤销记录 " + Quoted(store.FilePath(name)) + " 无法使用：" + why + "。未改动任何文件。";
}

// The folder as planning reads it, one name at a time, each a step of the pacer.
class PacedView final : public engine::FolderView {
 public:
  PacedView(engine::FolderView& view, Pacer& pacer) : view_(view), pacer_(pacer) {}
  std::optional<engine::FileId> Find(const std::string& name) override {
    pacer_.Step();
    return view_.Find(name);
  }

 private:
  engine::FolderView& view_;
  Pacer& pacer_;
};

// Reads the whole journal of a run and plans its undo from what the folder holds.
UndoOffer Offer(JournalStore& store, const std::string& name, const KeepAlive& keep_alive = {}) {
  UndoOffer offer;
  offer.journal_file = name;
  engine::JournalReading reading = store.Read(name, false);
  if (!reading.ok()) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = JournalProblem(store, name, reading.problem);
    return offer;
  }
  offer.run = std::move(reading.run);
  if (offer.run.undone) return offer;
  if (!offer.run.finished && !store.ProcessIsGone(offer.run)) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = "文件夹 " + Quoted(offer.run.folder) + " 中的更名仍在进行 (进程 " +
                    std::to_string(offer.run.pid) + ")。未改动任何文件。";
    return offer;
  }
  const auto folder = store.OpenRunFolder(offer.run, offer.problem);
  if (!folder) {
    offer.state = UndoOffer::State::Problem;
    return offer;
  }
  Pacer pacer(keep_alive);
  PacedView view(folder->View(), pacer);
  offer.plan = engine::PlanUndo(offer.run, view);
  if (!offer.plan.steps.empty()) {
    offer.state = UndoOffer::State::Ready;
  } else if (!offer.plan.skipped.empty()) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = engine::UndoFailureReport(offer.plan.skipped);
  }
  return offer;
}

}  // namespace

Pacer::Pacer(const KeepAlive& keep_alive)
    : keep_alive_(keep_alive), last_(std::chrono::steady_clock::now()) {}

void Pacer::Step() {
  if (!keep_alive_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  keep_alive_();
  // From the end of the call: what it handled is not counted as work.
  last_ = std::chrono::steady_clock::now();
}

std::string Quoted(const std::string& text) {
  return "“" + text + "”";
}

std::string RunFileName(std::int64_t time_ns, std::int64_t pid) {
  char name[64];
  std::snprintf(name, sizeof name, "run-%020lld-%lld.journal", static_cast<long long>(time_ns),
                static_cast<long long>(pid));
  return name;
}

std::int64_t RunTimeAfter(const std::vector<std::string>& newest_first, std::int64_t now) {
  if (newest_first.empty()) return now;
  const std::string& newest = newest_first.front();
  const std::int64_t newest_time = std::strtoll(newest.c_str() + kPrefix.size(), nullptr, 10);
  return std::max(now, newest_time + 1);
}

bool IsRunFileName(std::string_view name) {
  return name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

std::vector<std::string> NewestFirst(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return !IsRunFileName(name); });
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

std::vector<std::string> BeyondKept(const std::vector<std::string>& newest_first) {
  if (newest_first.size() <= kKeptRuns) return {};
  return {newest_first.begin() + kKeptRuns, newest_first.end()};
}

std::string Refused(const std::string& why) {
  return "无法写入撤销记录 ! 不能更名 ! " + why;
}

UndoOffer FindLastRun(JournalStore& store, const SameFolder& same_folder,
                      const KeepAlive& keep_alive) {
  UndoOffer none;
  for (const std::string& name : store.RunFiles()) {
    const engine::JournalReading header = store.Read(name, true);
    // Whose run it was cannot be told, so it may be this folder's last one.
    if (!header.ok()) {
      none.state = UndoOffer::State::Problem;
      none.problem = JournalProblem(store, name, header.problem);
      return none;
    }
    if (!same_folder(header.run)) continue;
    UndoOffer offer = Offer(store, name, keep_alive);
    // An undone run gives way to the one before it in the same folder.
    if (offer.state == UndoOffer::State::Nothing && offer.run.undone) continue;
    return offer;
  }
  return none;
}

UndoOffer FindCutShortRun(JournalStore& store) {
  UndoOffer none;
  const std::vector<std::string> names = store.RunFiles();
  if (names.empty()) return none;
  const engine::JournalReading header = store.Read(names.front(), true);
  if (!header.ok()) return none;
  UndoOffer offer = Offer(store, names.front());
  if (offer.run.folder.empty() || offer.run.finished || offer.run.undone) return none;
  // A run still going in another process was not cut short.
  if (!store.ProcessIsGone(offer.run)) return none;
  return offer;
}

UndoResult CarryOutUndo(JournalStore& store, const UndoOffer& offer, const KeepAlive& keep_alive) {
  UndoResult result;
  const auto folder = store.OpenRunFolder(offer.run, result.problem);
  if (!folder) return result;
  result.failures = offer.plan.skipped;
  Pacer pacer(keep_alive);
  for (const engine::UndoStep& step : offer.plan.steps) {
    pacer.Step();
    const engine::PlannedRename& pair = offer.run.renames[step.index];
    if (step.action == engine::UndoStep::Action::RenameBack) {
      engine::RenameResult renamed = folder->Renamer().Rename(pair.new_name, pair.old_name);
      if (renamed.ok()) {
        ++result.renamed_back;
      } else {
        result.failures.push_back({pair.new_name, pair.old_name, std::move(renamed)});
      }
      continue;
    }
    // Only while both names still lead to one file: then the old one keeps it.
    const std::optional<engine::FileId> now_new = folder->View().Find(pair.new_name);
    if (now_new && now_new == folder->View().Find(pair.old_name)) folder->RemoveName(pair.new_name);
  }
  // Marked undone only when nothing is left that a second try could put
  // back: a rename that failed or a name taken again keeps the run on offer,
  // so the names it still holds are not lost to undo. (A file gone since is
  // gone for every try.)
  const bool all_back = std::all_of(result.failures.begin(), result.failures.end(),
                                    [](const engine::FailedRename& failure) {
                                      return failure.result.error == engine::RenameError::NotFound;
                                    });
  if (!all_back) return result;
  const std::string marked =
      store.Append(offer.journal_file, engine::EncodeUndone(result.renamed_back));
  if (!marked.empty()) result.problem = "已撤销，但无法在撤销记录中记下：" + marked;
  return result;
}

std::string KeepNames(JournalStore& store, const UndoOffer& offer) {
  return store.Append(offer.journal_file, engine::EncodeFinished(offer.run.failed.size(), false));
}

}  // namespace kestrova::platform::journal
