// Listing a folder of 100,000 files: reading and sorting the names beside GNU
// `ls -1` of the same folder in the same run, and filling the file list.
// Run it under the same collating locale for both (scripts/bench.sh sets
// LANG=en_US.UTF-8 and a LOCPATH where it generated that locale).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/listing.h"
#include "scratch_folder.h"
#include "widgets/FileListBox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 100'000;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A folder of kFiles empty files with mixed names, made once and removed at exit.
class Folder {
 public:
  static const std::string& Path() {
    static const Folder folder;
    return folder.path_;
  }

  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

 private:
  Folder() {
    // Case, digits, spaces, punctuation and Chinese, in an order the disk does not keep.
    static const char* const kStems[] = {"IMG_", "photo-", "Report ", "报告", "notes_", "Zeta."};
    static const char* const kExtensions[] = {".jpg", ".TXT", ".txt", ".Doc", ".exe", ""};
    for (int i = 0; i < kFiles; ++i) {
      const int mixed = int((std::uint64_t(i) * 2654435761u) % kFiles);
      const std::string name = kStems[i % 6] + std::to_string(mixed) + kExtensions[(i / 6) % 6];
      const int fd = ::open((path_ + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) throw std::runtime_error("cannot create " + name);
      ::close(fd);
    }
  }
  ScratchFolder scratch_{"listing"};
  const std::string& path_ = scratch_.path();
};

// `ls -1 folder > /dev/null`, with this process's environment (LANG, LOCPATH).
void RunLs(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "ls";
  std::string one = "-1";
  std::string path = folder;
  char* argv[] = {program.data(), one.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("ls -1 failed");
  }
}

std::size_t ListAndSort(const std::string& folder) {
  std::vector<std::string> names = kestrova::platform::ListFolder(folder).listing.files;
  kestrova::platform::SortForDisplay(names);
  return names.size();
}

void BM_ListAndSortAgainstLs(benchmark::State& state) {
  const std::string& folder = Folder::Path();
  double ours_total = 0;
  double ls_total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunLs(folder);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ListAndSort(folder));
    const auto t2 = Clock::now();
    ls_total += Seconds(t1 - t0);
    ours_total += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = double(state.iterations());
  state.counters["ls_ms"] = 1000 * ls_total / n;
  state.counters["ours_ms"] = 1000 * ours_total / n;
  state.counters["ratio"] = ours_total / ls_total;  // target: 1 or less
}
BENCHMARK(BM_ListAndSortAgainstLs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A first reading (a new list shown on the folder) and a re-read of the same
// list, each against the bare reading and sorting measured beside it.
void BM_FillFileList(benchmark::State& state) {
  const std::string& folder = Folder::Path();
  double bare_total = 0;
  double first_total = 0;
  double reread_total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ListAndSort(folder));
    const auto t1 = Clock::now();
    kestrova::widgets::FileListBox list;
    list.resize(178, 229);
    list.setDirectory(folder);
    list.show();
    QApplication::processEvents();  // lays out and paints the visible rows
    const auto t2 = Clock::now();
    list.reread();
    QApplication::processEvents();
    const auto t3 = Clock::now();
    if (list.names().size() != std::size_t(kFiles)) throw std::runtime_error("names missing");
    bare_total += Seconds(t1 - t0);
    first_total += Seconds(t2 - t1);
    reread_total += Seconds(t3 - t2);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = double(state.iterations());
  state.counters["bare_ms"] = 1000 * bare_total / n;
  state.counters["first_ms"] = 1000 * first_total / n;
  state.counters["reread_ms"] = 1000 * reread_total / n;
  state.counters["first_ratio"] = first_total / bare_total;
  state.counters["reread_ratio"] = reread_total / bare_total;
}
BENCHMARK(BM_FillFileList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Says so when ls would fall back to byte order for want of the locale.
  if (std::setlocale(LC_COLLATE, "") == nullptr ||
      std::string(std::setlocale(LC_COLLATE, nullptr)) == "C") {
    std::fprintf(stderr, "listing_bench: no collating locale (LANG=%s); ls -1 sorts bytes\n",
                 std::getenv("LANG") != nullptr ? std::getenv("LANG") : "");
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
