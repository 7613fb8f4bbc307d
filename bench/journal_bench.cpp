// The rename run over 1,000,000 files on tmpfs with its journal (the plan
// written and flushed before the first rename, the finished mark after the
// last) against the same run without one, measured in the same process.
// KESTROVA_BENCH_FILES sets another number of files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/rename_run.h"
#include "numbered_names.h"
#include "platform/journal.h"
#include "platform/renamer.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One run from one identifier's names to the other's; its seconds.
double Run(const std::string& folder, const std::vector<std::string>& from, const std::string& to,
           bool journal) {
  const auto listed = kestrova::platform::ListedFolder::Open(folder);
  const auto renamer = kestrova::platform::MakeNoReplaceRenamer(listed);
  const auto writer = journal ? kestrova::platform::MakeRunJournal(listed) : nullptr;
  const kestrova::engine::RunRequest request{
      .extension = "txt", .identifier = to, .width = "7", .start = "0"};
  kestrova::engine::ProgressRule progress;
  const auto start = Clock::now();
  const auto outcome = kestrova::engine::RunRename(from, request, progress, *renamer, writer.get());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (outcome.status != kestrova::engine::RunStatus::Done || !outcome.failures.empty())
    throw std::runtime_error("the run did not rename every file");
  return seconds;
}

void BM_RunWithJournalAgainstWithout(benchmark::State& state) {
  const char* files = std::getenv("KESTROVA_BENCH_FILES");
  const std::size_t count = files ? std::strtoul(files, nullptr, 10) : 1'000'000;
  const ScratchFolder scratch("journal");
  const std::string& folder = scratch.path();
  // The runs' journals, kept out of the user's own.
  const ScratchFolder journals("journal-state");
  setenv("XDG_STATE_HOME", journals.path().c_str(), 1);
  const auto a = NumberedNames("A-", count);
  const auto b = NumberedNames("B-", count);
  for (const std::string& name : a)
    close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));

  double without = 1e9, with = 1e9;
  for (auto _ : state) {
    // Back and forth, alternating, so that both see the folder alike.
    for (int round = 0; round < 2; ++round) {
      without = std::min(without, Run(folder, a, "B-", false));
      with = std::min(with, Run(folder, b, "A-", true));
    }
    state.SetIterationTime(with);
  }
  state.counters["files"] = static_cast<double>(count);
  state.counters["without_s"] = without;
  state.counters["with_journal_s"] = with;
  state.counters["ratio"] = with / without;
}

}  // namespace

BENCHMARK(BM_RunWithJournalAgainstWithout)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
