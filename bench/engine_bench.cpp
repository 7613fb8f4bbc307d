// The rename run and the extension selection over 100,000 files, each set
// against a plain loop doing the same work, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/naming.h"
#include "engine/rename_run.h"
#include "engine/selection.h"
#include "platform/renamer.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kestrova::engine::RunStatus;

constexpr std::size_t kFiles = 100'000;
constexpr std::int32_t kWidth = 6;

// The names the engine gives with this identifier: "<identifier>000000.txt", ...
std::vector<std::string> NumberedNames(std::string_view identifier) {
  std::vector<std::string> names;
  names.reserve(kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) {
    names.push_back(kestrova::engine::ComposeNewName(identifier, i, 0, kWidth, true) + ".txt");
  }
  return names;
}

kestrova::engine::RunRequest Request(std::string identifier) {
  return {.extension = "txt",
          .identifier = std::move(identifier),
          .width = std::to_string(kWidth),
          .start = "0"};
}

std::vector<std::string> FullPaths(const std::string& folder,
                                   const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(folder + "/" + name);
  return paths;
}

// The baseline: the system call alone, over paths formed beforehand.
void PlainRenames(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (::renameat2(AT_FDCWD, from[i].c_str(), AT_FDCWD, to[i].c_str(), RENAME_NOREPLACE) != 0) {
      throw std::runtime_error("renameat2 failed: " + from[i]);
    }
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Each iteration renames the a- names to b- names and back again, once with
// the plain loop and once with the engine, so both work on a folder of the
// same size and no file has to be made again. The order alternates so that
// neither side always runs on the caches the other left.
void BM_RenameRunAgainstPlainLoop(benchmark::State& state) {
  ScratchFolder folder("engine");
  const std::vector<std::string> a_names = NumberedNames("a-");
  const std::vector<std::string> b_names = NumberedNames("b-");
  const std::vector<std::string> a_paths = FullPaths(folder.path(), a_names);
  const std::vector<std::string> b_paths = FullPaths(folder.path(), b_names);
  for (const std::string& path : a_paths) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    ::close(fd);
  }
  const auto renamer = kestrova::platform::MakeNoReplaceRenamer(
      kestrova::platform::ListedFolder::Open(folder.path()));
  const kestrova::engine::RunRequest to_a = Request("a-");
  const kestrova::engine::RunRequest to_b = Request("b-");

  // One round untimed, so that both sides start from warm caches.
  PlainRenames(a_paths, b_paths);
  PlainRenames(b_paths, a_paths);

  double plain_total = 0;
  double engine_total = 0;
  bool plain_first = true;
  for (auto _ : state) {
    Clock::duration plain{};
    Clock::duration engine{};
    const auto timed = [](Clock::duration& total, const auto& work) {
      const auto begin = Clock::now();
      work();
      total += Clock::now() - begin;
    };
    bool all_renamed = true;
    const auto engine_run = [&](const std::vector<std::string>& names,
                                const kestrova::engine::RunRequest& request) {
      kestrova::engine::ProgressRule progress;
      const auto outcome = kestrova::engine::RunRename(names, request, progress, *renamer);
      all_renamed = all_renamed && outcome.status == RunStatus::Done && outcome.failures.empty();
    };
    if (plain_first) {
      timed(plain, [&] { PlainRenames(a_paths, b_paths); });
      timed(engine, [&] { engine_run(b_names, to_a); });
    } else {
      timed(engine, [&] { engine_run(a_names, to_b); });
      timed(plain, [&] { PlainRenames(b_paths, a_paths); });
    }
    plain_first = !plain_first;
    if (!all_renamed) {
      state.SkipWithError("the engine's run did not rename every file");
      break;
    }
    plain_total += Seconds(plain);
    engine_total += Seconds(engine);
    state.SetIterationTime(Seconds(engine));
  }
  state.counters["files"] = static_cast<double>(kFiles);
  state.counters["plain_ms"] = 1000 * plain_total / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = 1000 * engine_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = engine_total / plain_total;
}
BENCHMARK(BM_RenameRunAgainstPlainLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A folder of mixed types, a quarter of them .txt.
std::vector<std::string> MixedNames() {
  static constexpr const char* kExtensions[] = {"txt", "jpg", "TXT.bak", "doc"};
  std::vector<std::string> names;
  names.reserve(kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) {
    names.push_back("file-" + std::to_string(i) + "." + kExtensions[i % 4]);
  }
  return names;
}

// The baseline: copying the names that end in ".txt", exact case, one dot
// assumed, with nothing else done.
std::vector<std::string> PlainSelect(const std::vector<std::string>& names) {
  std::vector<std::string> chosen;
  for (const std::string& name : names) {
    if (name.ends_with(".txt")) chosen.push_back(name);
  }
  return chosen;
}

void BM_SelectionAgainstPlainLoop(benchmark::State& state) {
  const std::vector<std::string> names = MixedNames();
  std::vector<kestrova::engine::ExtensionKey> keys;
  for (const std::string& name : names) keys.push_back(kestrova::engine::ExtensionKeyOf(name));
  const kestrova::engine::NameList listed{names, keys};
  const std::vector<std::string> reserved(kestrova::engine::kReservedExtensions.begin(),
                                          kestrova::engine::kReservedExtensions.end());
  kestrova::engine::Selection selected;
  double plain_total = 0;
  double engine_total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<std::string> chosen = PlainSelect(names);
    benchmark::DoNotOptimize(chosen.data());
    const auto t1 = Clock::now();
    // The extension box's whole change handling, applied as the window does:
    // the last selection lends its room to the next.
    kestrova::engine::ExtensionChoice choice =
        kestrova::engine::ChooseByExtension("txt", listed, reserved, std::move(selected));
    selected = std::move(choice.chosen);
    benchmark::DoNotOptimize(selected.data());
    benchmark::DoNotOptimize(choice.label.data());
    const auto t2 = Clock::now();
    plain_total += Seconds(t1 - t0);
    engine_total += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  if (selected.size() != kFiles / 4) state.SkipWithError("wrong selection");
  state.counters["names"] = static_cast<double>(kFiles);
  state.counters["plain_ms"] = 1000 * plain_total / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = 1000 * engine_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = engine_total / plain_total;
}
BENCHMARK(BM_SelectionAgainstPlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
