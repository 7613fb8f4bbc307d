#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/journal.h"
#include "engine/rename_run.h"
#include "engine/undo.h"
#include "platform/listed_folder.h"

namespace kestrova::platform {

// The runs' journals are kept here: $XDG_STATE_HOME/kestrova, by default
// ~/.local/state/kestrova (on Windows: %LOCALAPPDATA%\Kestrova\journal).
// Empty when nothing gives a place.
std::string JournalFolderPath();
inline constexpr std::size_t kKeptRuns = 20;

// A run found in the journal, with what undoing it would do now.
struct UndoOffer {
  enum class State {
    Nothing,  // no run to undo
    Ready,    // `plan` holds at least one step
    Problem,  // `problem` says why nothing may be done
  };
  State state = State::Nothing;
  std::string problem;
  std::string journal_file;  // its name in the journal folder
  std::string folder;        // where the run's folder is now
  engine::JournalRun run;
  // The run's renames, read from its journal as they are asked for.
  std::shared_ptr<engine::PlannedRenames> renames;
  engine::UndoPlan plan;
  // Journal files that could not be read and were passed over, one line each.
  std::vector<std::string> passed_over;
  // Held while the offer lives: the run's journal, locked as a run locks it,
  // so that no other undo (or the run itself) works on the same files meanwhile.
  std::shared_ptr<const void> lock;
};

// How an undo finds what to do. A question that tells how many files go
// back needs the folder read first; an undo that just does it renames back
// first and reads the folder only when a rename back fails, as fast as the
// run was. A run that was cut short is always read from the folder.
enum class Planning { ReadTheFolderFirst, RenameBackFirst };

// Called about every 50 ms while a journal is written or an undo is looked for or carried out, so
// that a window whose thread does the work stays alive; may be empty.
using KeepAlive = std::function<void()>;

// The journal of a run in `folder`: the plan written and flushed to disk
// before the first rename (or the run refused, with the reason), the failed
// renames and the finished mark appended. Older runs beyond kKeptRuns go.
// The keep-alive is called while the plan is written and flushed.
std::unique_ptr<engine::RunJournal> MakeRunJournal(std::shared_ptr<const ListedFolder> folder,
                                                   KeepAlive keep_alive = {});

// The newest run in `folder` (the same path, or the same folder wherever it
// was when the run renamed in it) that has not been undone. A newer plan cut
// while it was written, before any rename, is passed over.
UndoOffer FindLastRun(const std::string& folder, const KeepAlive& keep_alive = {},
                      Planning planning = Planning::ReadTheFolderFirst);
// The newest run of all, when it never got its finished mark and the process
// that ran it is gone: a run that was cut short. Journal files that cannot
// be read are passed over (one that is empty, left by a crash while its plan
// was written, is removed).
UndoOffer FindCutShortRun(const KeepAlive& keep_alive = {});

struct UndoResult {
  std::size_t renamed_back = 0;
  std::size_t failed = 0;  // the pairs skipped or failed
  // The first kMaxReportedFailures of them, new → old, as a report shows them.
  std::vector<engine::FailedRename> failures;
  std::string problem;  // the undo could not start, or could not be marked
};

// Told of each pair that does not go back, in the order of the report.
using EachFailure = std::function<void(const engine::FailedRename&)>;

// Carries out the offer's plan, each rename back without replacing, and
// marks the run undone. Each pair skipped or failed is handed to
// `each_failure` when given, as it is found.
UndoResult CarryOutUndo(const UndoOffer& offer, const KeepAlive& keep_alive = {},
                        const EachFailure& each_failure = {});

// Marks a run that was cut short as finished, keeping its new names, so
// that it is not asked about again at start. A problem, or empty.
std::string KeepNames(const UndoOffer& offer);

}  // namespace kestrova::platform
