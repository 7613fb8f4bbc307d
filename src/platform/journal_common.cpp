#include "platform/journal_common.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/ascii.h"

namespace kestrova::platform::journal {
namespace {

constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".journal";

std::string JournalProblem(const JournalStore& store, const std::string& name,
                           const std::string& why) {
  return "撤销记录 " + Quoted(store.FilePath(name)) + " 无法使用：" + why + "。未改动任何文件。";
}

std::string PassedOver(const JournalStore& store, const std::string& name, const std::string& why) {
  return "已跳过无法读取的撤销记录 " + Quoted(store.FilePath(name)) + "：" + why;
}

struct Offered {
  UndoOffer offer;
  bool busy = false;     // another process holds the run's journal
  bool damaged = false;  // the journal does not read whole
};

// Reads the whole journal of a run and plans its undo, holding the run's
// lock from before the reading until the offer is gone.
Offered Offer(JournalStore& store, const std::string& name, const std::string& folder_path,
              const KeepAlive& keep_alive, Planning planning) {
  Offered offered;
  UndoOffer& offer = offered.offer;
  offer.journal_file = name;
  offer.folder = folder_path;
  std::shared_ptr<const void> lock = store.Lock(name);
  engine::JournalReading reading = store.Read(name, false);
  if (!reading.ok()) {
    offered.damaged = true;
    offer.state = UndoOffer::State::Problem;
    offer.problem = JournalProblem(store, name, reading.problem);
    return offered;
  }
  offer.run = std::move(reading.run);
  if (offer.run.undone) return offered;
  if (!lock) {
    offered.busy = true;
    offer.state = UndoOffer::State::Problem;
    // Held by the run itself while its process lives; else by another undo,
    // or by the question that offers to undo it.
    offer.problem = offer.run.finished || store.ProcessIsGone(offer.run)
                        ? std::string(kUndoBusy)
                        : "文件夹 " + Quoted(offer.run.folder) + " 中的更名仍在进行 (进程 " +
                              std::to_string(offer.run.pid) + ")。未改动任何文件。";
    return offered;
  }
  const auto folder = store.OpenRunFolder(offer.run, folder_path, offer.problem);
  if (!folder) {
    offer.state = UndoOffer::State::Problem;
    return offered;
  }
  if (planning == Planning::RenameBackFirst && offer.run.finished) {
    offer.plan = engine::PlanRenamesBack(offer.run);
  } else {
    Pacer pacer(keep_alive);
    const std::unique_ptr<engine::FolderView> names = folder->ReadNames(pacer);
    offer.plan = engine::PlanUndo(offer.run, *names, [&pacer] { pacer.Step(); });
  }
  if (!offer.plan.steps.empty()) {
    offer.state = UndoOffer::State::Ready;
    offer.lock = std::move(lock);
  } else if (!offer.plan.skipped.empty()) {
    offer.state = UndoOffer::State::Problem;
    offer.problem = engine::UndoFailureReport(offer.plan.skipped);
  }
  return offered;
}

}  // namespace

Pacer::Pacer(const KeepAlive& keep_alive)
    : keep_alive_(keep_alive), pacer_(kInterval, IntervalPacer::Start::AfterAnInterval) {}

void Pacer::Step() {
  if (!keep_alive_ || !pacer_.IsDueNow()) return;
  keep_alive_();
  // From the end of the call: what it handled is not counted as work.
  pacer_.Done();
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

namespace {

// The plan written in pieces of about this size as it is composed: the plan
// of a million names is tens of megabytes, never held whole.
constexpr std::size_t kPlanPiece = 1 << 20;

// Writes the plan to the file as it is composed, a step of the pacer a name;
// with a keep-alive, each piece is written on a thread of its own while the
// next is composed, so that neither a slow disk nor the composing holds up
// the window. A problem, or empty.
std::string WritePlan(RunFile& file, const engine::JournalRun& header, engine::RunPlan& plan,
                      Pacer& pacer) {
  std::array<std::string, 2> pieces;
  std::size_t filling = 0;
  std::future<std::string> writing;
  const auto written = [&]() -> std::string {
    if (!writing.valid()) return {};
    while (writing.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      pacer.Step();
    return writing.get();
  };
  // Hands the piece being filled over to be written, and fills the other.
  const auto hand_over = [&]() -> std::string {
    std::string problem = written();
    if (!problem.empty()) return problem;
    std::string& piece = pieces[filling];
    if (pacer.active()) {
      writing = std::async(std::launch::async, [&file, &piece] { return file.Write(piece); });
    } else {
      problem = file.Write(piece);
    }
    filling = 1 - filling;
    pieces[filling].clear();
    return problem;
  };
  for (std::string& piece : pieces) piece.reserve(kPlanPiece + 2 * 4096);
  engine::EncodePlanStart(pieces[filling], header, plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    pacer.Step();
    engine::EncodeRename(pieces[filling], plan.OldName(i), plan.NewName(i));
    if (pieces[filling].size() < kPlanPiece) continue;
    if (std::string problem = hand_over(); !problem.empty()) {
      written();
      return problem;
    }
  }
  engine::EncodePlanEnd(pieces[filling], plan.size());
  std::string problem = hand_over();
  const std::string last = written();
  return problem.empty() ? last : problem;
}

class JournalWriter final : public engine::RunJournal {
 public:
  JournalWriter(engine::JournalRun header, OpenStoreToWrite open_store, KeepAlive keep_alive)
      : header_(std::move(header)),
        open_store_(std::move(open_store)),
        keep_alive_(std::move(keep_alive)) {}

  std::optional<std::string> Begin(engine::RunPlan& plan) override {
    if (header_.folder.empty()) return Refused("文件夹无法打开");
    std::string problem;
    store_ = open_store_(problem);
    if (!store_) return Refused(problem);
    header_.pid = CurrentProcessId();
    header_.time_ns =
        RunTimeAfter(store_->RunFiles(), std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    name_ = RunFileName(header_.time_ns, header_.pid);

    file_ = store_->CreateRunFile(name_, problem);
    if (!file_) return Refused(Quoted(store_->FilePath(name_)) + "：" + problem);
    // The plan is on the disk, and so is its name in the folder, before any
    // rename. A slow disk takes its time over that; the window stays alive.
    Pacer pacer(keep_alive_);
    problem = WritePlan(*file_, header_, plan, pacer);
    if (problem.empty()) {
      problem = KeptAlive(pacer, [&] {
        std::string why = file_->Flush();
        if (why.empty()) why = store_->FlushFolder();
        return why;
      });
    }
    if (!problem.empty()) {
      file_.reset();
      store_->Remove(name_);
      return Refused(Quoted(store_->FilePath(name_)) + "：" + problem);
    }
    return std::nullopt;
  }

  // Written at once, so that a run killed later still knows it; not flushed.
  void Failed(std::size_t index) override {
    if (file_) file_->Write(engine::EncodeFailed(index));
  }

  void Finished(std::size_t failed_count) override {
    if (!file_) return;
    file_->Write(engine::EncodeFinished(failed_count, true));
    file_->Flush();
    file_.reset();
    for (const std::string& name : BeyondKept(store_->RunFiles())) store_->Remove(name);
  }

 private:
  engine::JournalRun header_;
  OpenStoreToWrite open_store_;
  KeepAlive keep_alive_;
  std::unique_ptr<JournalStore> store_;
  std::string name_;
  std::unique_ptr<RunFile> file_;
};

}  // namespace

std::unique_ptr<engine::RunJournal> MakeRunJournal(
    const std::shared_ptr<const ListedFolder>& folder, OpenStoreToWrite open_store,
    KeepAlive keep_alive) {
  engine::JournalRun header;
  if (folder && folder->ok()) {
    header.folder = folder->path();
    header.folder_device = folder->id().volume;
    header.folder_inode = folder->id().number;
  }
  return std::make_unique<JournalWriter>(std::move(header), std::move(open_store),
                                         std::move(keep_alive));
}

UndoOffer FindLastRun(JournalStore& store, const WantedFolder& folder, const KeepAlive& keep_alive,
                      Planning planning) {
  UndoOffer none;
  for (const std::string& name : store.RunFiles()) {
    const engine::JournalReading header = store.Read(name, true);
    // Whose run it was cannot be told; it stands alone and blocks no other.
    if (!header.ok()) {
      none.passed_over.push_back(PassedOver(store, name, header.problem));
      continue;
    }
    if (!folder.is_run_folder(header.run)) continue;
    UndoOffer offer = Offer(store, name, folder.path, keep_alive, planning).offer;
    // An undone run gives way to the one before it in the same folder.
    if (offer.state == UndoOffer::State::Nothing && offer.run.undone) continue;
    offer.passed_over = std::move(none.passed_over);
    return offer;
  }
  if (!folder.exists) {
    none.state = UndoOffer::State::Problem;
    none.problem = "文件夹 " + Quoted(folder.path) + " 不存在。";
  }
  return none;
}

UndoOffer FindCutShortRun(JournalStore& store, const KeepAlive& keep_alive) {
  for (const std::string& name : store.RunFiles()) {
    const engine::JournalReading header = store.Read(name, true);
    if (!header.ok()) {
      store.RemoveIfEmpty(name);
      continue;
    }
    // The newest run that can be read. Most runs end with their finished
    // mark, which the file's last bytes show without reading the plan.
    if (engine::ReadLastMark(store.ReadTail(name)) != engine::LastMark::Unknown) return {};
    Offered offered =
        Offer(store, name, header.run.folder, keep_alive, Planning::ReadTheFolderFirst);
    // A run still going in another process was not cut short; a plan that
    // does not read whole was cut while it was written, before any rename
    // (Ctrl+Z and --undo still tell of it).
    if (offered.busy || offered.damaged || offered.offer.run.finished || offered.offer.run.undone)
      return {};
    return std::move(offered.offer);
  }
  return {};
}

UndoResult CarryOutUndo(JournalStore& store, const UndoOffer& offer, const KeepAlive& keep_alive) {
  UndoResult result;
  const auto folder = store.OpenRunFolder(offer.run, offer.folder, result.problem);
  if (!folder) return result;
  result.failures = offer.plan.skipped;
  Pacer pacer(keep_alive);
  // Read only when a rename back fails, and from then on kept as the renames leave it.
  std::unique_ptr<engine::FolderView> names;
  for (const engine::UndoStep& step : offer.plan.steps) {
    pacer.Step();
    const engine::PlannedRename& pair = offer.run.renames[step.index];
    engine::RenameResult renamed = folder->Renamer().Rename(pair.new_name, pair.old_name);
    if (renamed.ok()) {
      ++result.renamed_back;
      if (names) names->Move(pair.new_name, &pair.old_name);
      continue;
    }
    if (!names) names = folder->ReadNames(pacer);
    const engine::FailedStepJudgement judged = engine::ExplainFailedStep(pair, renamed, *names);
    switch (judged.what) {
      case engine::FailedStep::AlreadyBack:
        break;
      case engine::FailedStep::DropNewName:
        // Only the new name goes: the file keeps its old one.
        if (engine::RenameResult removed = folder->RemoveName(pair.new_name); !removed.ok()) {
          result.failures.push_back({pair.new_name, pair.old_name, std::move(removed)});
        } else {
          names->Move(pair.new_name, nullptr);
        }
        break;
      case engine::FailedStep::Report:
        result.failures.push_back({pair.new_name, pair.old_name, judged.reason});
        break;
    }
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
  // The offer may have let the journal go while its question was open; in
  // the meantime another process may have undone the run or kept its names.
  const std::shared_ptr<const void> lock = offer.lock ? offer.lock : store.Lock(offer.journal_file);
  if (!lock) return {};
  const engine::JournalReading reading = store.Read(offer.journal_file, false);
  if (reading.ok() && (reading.run.finished || reading.run.undone)) return {};
  return store.Append(offer.journal_file, engine::EncodeFinished(offer.run.failed.size(), false));
}

}  // namespace kestrova::platform::journal
