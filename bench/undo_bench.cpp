// kestrova --undo as a whole process against a bare reverse
// renameat2(RENAME_NOREPLACE) loop over the same names, also a process of
// its own, alternated in one run on a tmpfs folder: the run's new names back
// to the old ones, last first. Prints each size's median times, their
// ratio and the undo's peak memory, each beside its target. Then what start-up
// does with the journal (looking for a run cut short), as a process of its
// own, with 20 kept runs of the largest size against an empty journal folder.
//   undo_bench KESTROVA FOLDER [SIZES...] (default 100000 1000000)
// KESTROVA_BENCH_REPEATS sets the repeats a size (default 5; 3 at 1,000,000).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/rename_run.h"
#include "numbered_names.h"
#include "platform/journal.h"
#include "platform/journal_system.h"
#include "platform/renamer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The baseline's process: the names made, then renamed back last first.
int BareReverseLoop(const char* folder, std::size_t count) {
  const std::vector<std::string> old_names = NumberedNames("A-", count);
  const std::vector<std::string> new_names = NumberedNames("B-", count);
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  for (std::size_t i = count; i-- > 0;) {
    if (renameat2(fd, new_names[i].c_str(), fd, old_names[i].c_str(), RENAME_NOREPLACE) != 0)
      return 1;
  }
  return 0;
}

struct Measured {
  double seconds = 0;
  long peak_kb = 0;
  int status = 0;
};

// The launcher's process, a fresh small one: runs `argv` with its output to
// /dev/null and prints its wall time, peak memory and exit status. The peak
// memory of a process forked from this benchmark would count what this
// benchmark holds (its names) until the exec, so the program measured is
// forked from here instead.
int Launch(char** argv) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}

// One whole process, from its start to its end, through the launcher; fails
// unless it exits with `expected`.
Measured Process(const std::string& self, const std::vector<std::string>& arguments,
                 int expected = 0) {
  std::string command = "'" + self + "' --launch";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  FILE* out = popen(command.c_str(), "r");
  Measured measured;
  const bool read = out && std::fscanf(out, "%lf %ld %d", &measured.seconds, &measured.peak_kb,
                                       &measured.status) == 3;
  if (out) pclose(out);
  if (!read || measured.status != expected)
    throw std::runtime_error(arguments[0] + " " + arguments[1] + " exited " +
                             std::to_string(measured.status) + ", not " + std::to_string(expected));
  return measured;
}

// The run that the undo takes back: through the engine and the journal, as
// the window makes it.
void RunForward(const std::string& folder, const std::vector<std::string>& old_names) {
  const auto listed = kestrova::platform::ListedFolder::Open(folder);
  const auto renamer = kestrova::platform::MakeNoReplaceRenamer(listed);
  const auto journal = kestrova::platform::MakeRunJournal(listed);
  const kestrova::engine::RunRequest request{
      .extension = "txt", .identifier = "B-", .width = "7", .start = "0"};
  kestrova::engine::ProgressRule progress;
  const auto outcome =
      kestrova::engine::RunRename(old_names, request, progress, *renamer, journal.get());
  if (outcome.status != kestrova::engine::RunStatus::Done || !outcome.failures.empty())
    throw std::runtime_error("the run did not rename every file");
}

void PlainForward(const std::string& folder, const std::vector<std::string>& from,
                  const std::vector<std::string>& to) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < from.size(); ++i)
    renameat2(fd, from[i].c_str(), fd, to[i].c_str(), RENAME_NOREPLACE);
  close(fd);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Show(const std::string& label, double value, const char* unit, const char* target, bool met) {
  std::printf("%-64s %10.3f%-3s %-10s %s\n", label.c_str(), value, unit, target,
              met ? "met" : "MISSED");
}

}  // namespace

// Start-up's look at the journal: a run cut short, whose undo it would offer.
int FindCutShort() {
  return kestrova::platform::FindCutShortRun().state ==
                 kestrova::platform::UndoOffer::State::Nothing
             ? 0
             : 1;
}

// Start-up's look with `kept` copies of a journal against an empty journal
// folder: median seconds and peak memory of each, alternated.
void CompareKeptRuns(const std::string& self, const std::string& folder, const fs::path& journal,
                     std::size_t files) {
  const fs::path empty = folder + "-empty-state";
  const fs::path kept = folder + "-kept-state";
  fs::create_directories(empty / "kestrova");
  fs::create_directories(kept / "kestrova");
  for (std::size_t i = 0; i < kestrova::platform::kKeptRuns; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "run-%020zu-1.journal", 1000 + i);
    fs::copy_file(journal, kept / "kestrova" / name);
  }
  std::vector<double> with_empty, with_kept;
  long empty_kb = 0, kept_kb = 0;
  for (int r = 0; r < 7; ++r) {
    setenv("XDG_STATE_HOME", empty.c_str(), 1);
    const Measured a = Process(self, {self, "--find-cut-short"});
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
    const Measured b = Process(self, {self, "--find-cut-short"});
    with_empty.push_back(a.seconds);
    with_kept.push_back(b.seconds);
    empty_kb = std::max(empty_kb, a.peak_kb);
    kept_kb = std::max(kept_kb, b.peak_kb);
  }
  const double ratio = Median(with_kept) / Median(with_empty);
  const double memory = static_cast<double>(kept_kb) / static_cast<double>(empty_kb);
  std::printf(
      "start-up's journal look: %.4f s and %ld kB with 20 kept runs of %zu files, "
      "%.4f s and %ld kB with none\n",
      Median(with_kept), kept_kb, files, Median(with_empty), empty_kb);
  Show("start-up's journal look, 20 kept runs vs none, time", ratio, "x", "<= 1.10x",
       ratio <= 1.10);
  Show("start-up's journal look, 20 kept runs vs none, peak memory", memory, "x", "<= 1.10x",
       memory <= 1.10);
  fs::remove_all(empty);
  fs::remove_all(kept);
}

// A plan as an attacker with the user's rights could write into the journal
// folder: a sound header naming `folder`, `count` renames of files that are
// not there, its end record and, when `finished`, a finished mark (so that
// --undo renames back without reading the folder first).
void WriteCraftedPlan(const std::string& folder, const fs::path& journal, std::size_t count,
                      bool finished) {
  const auto listed = kestrova::platform::ListedFolder::Open(folder);
  const auto volume = kestrova::platform::journal::VolumeOf(*listed);
  kestrova::engine::JournalRun header;
  header.folder = folder;
  header.folder_id = listed->id();
  header.volume = volume.name;
  header.numbers_kept = volume.numbers_kept;
  header.time_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  header.pid = getpid();
  FILE* out = std::fopen(journal.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + journal.string());
  std::string bytes;
  kestrova::engine::EncodePlanStart(bytes, header, count);
  const kestrova::engine::FileIdentity identity{
      .kind = kestrova::engine::FileIdentity::Kind::Regular, .size = 1};
  char old_name[32], new_name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(old_name, sizeof old_name, "C-%09zu.txt", i);
    std::snprintf(new_name, sizeof new_name, "D-%09zu.txt", i);
    kestrova::engine::EncodeRename(bytes, old_name, new_name, identity);
    if (bytes.size() >= (1 << 20)) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      bytes.clear();
    }
  }
  kestrova::engine::EncodePlanEnd(bytes, count);
  if (finished) bytes += kestrova::engine::EncodeFinished(0, true);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + journal.string());
}

// The baseline's process: the file read once, in pieces of 1 MiB.
int ReadOnce(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<char> piece(1 << 20);
  while (read(fd, piece.data(), piece.size()) > 0) {
  }
  close(fd);
  return 0;
}

// kestrova --undo of a crafted plan of `count` entries, finished and cut
// short, against reading its journal once; its peak memory against the
// index of its record offsets (8 bytes an entry) above what --undo takes with
// a crafted plan of a thousand entries.
void CompareCraftedPlans(const std::string& self, const std::string& program,
                         const std::string& scratch, std::size_t count, int repeats) {
  const std::string folder = (fs::path(scratch) / "crafted").string();
  const fs::path state = fs::path(scratch) / "crafted-state";
  fs::remove_all(folder);
  fs::remove_all(state);
  fs::create_directories(folder);
  fs::create_directories(state / "kestrova");
  fs::permissions(state / "kestrova", fs::perms::owner_all);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const fs::path journal = state / "kestrova" / "run-00000000000000000001-1.journal";
  constexpr std::size_t kSmall = 1000;
  for (const bool finished : {true, false}) {
    const char* kind = finished ? "finished" : "cut short";
    WriteCraftedPlan(folder, journal, kSmall, finished);
    long fixed_kb = 0;
    for (int r = 0; r < 3; ++r)
      fixed_kb = std::max(fixed_kb, Process(self, {program, "--undo", folder}, 2).peak_kb);
    WriteCraftedPlan(folder, journal, count, finished);
    std::vector<double> undo_s, read_s;
    long peak_kb = 0;
    for (int r = 0; r < repeats; ++r) {
      const Measured undo = Process(self, {program, "--undo", folder}, 2);
      undo_s.push_back(undo.seconds);
      peak_kb = std::max(peak_kb, undo.peak_kb);
      read_s.push_back(Process(self, {self, "--read-once", journal.string()}).seconds);
    }
    const double ratio = Median(undo_s) / Median(read_s);
    const double per_entry =
        static_cast<double>(peak_kb - fixed_kb) * 1024.0 / static_cast<double>(count);
    std::printf(
        "crafted plan of %zu entries, %s, %.0f MB: kestrova --undo %.3f s and %.1f MB at "
        "its peak (%.1f MB with %zu entries), reading it once %.3f s (medians of %d)\n",
        count, kind, static_cast<double>(fs::file_size(journal)) / 1e6, Median(undo_s),
        static_cast<double>(peak_kb) / 1024.0, static_cast<double>(fixed_kb) / 1024.0, kSmall,
        Median(read_s), repeats);
    const std::string label = std::string("crafted plan, ") + kind + ", tmpfs " +
                              std::to_string(count) + ": kestrova --undo";
    Show(label + " vs reading it once", ratio, "x", "<= 4x", ratio <= 4.0);
    Show(label + " memory a entry", per_entry, "B", "<= 8.5 B", per_entry <= 8.5);
  }
  fs::remove_all(folder);
  fs::remove_all(state);
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--launch") == 0) return Launch(argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "--bare-reverse-loop") == 0)
    return BareReverseLoop(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) return ReadOnce(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--find-cut-short") == 0) return FindCutShort();
  if (argc < 3) {
    std::fprintf(stderr, "usage: undo_bench KESTROVA FOLDER [SIZES...]\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<std::size_t> sizes;
  for (int i = 3; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100000, 1000000};
  const char* repeats_text = std::getenv("KESTROVA_BENCH_REPEATS");

  for (const std::size_t count : sizes) {
    const std::string folder = (fs::path(argv[2]) / ("undo-" + std::to_string(count))).string();
    fs::remove_all(folder);
    fs::remove_all(folder + "-state");
    fs::create_directories(folder);
    setenv("XDG_STATE_HOME", (folder + "-state").c_str(), 1);
    const std::vector<std::string> a = NumberedNames("A-", count);
    const std::vector<std::string> b = NumberedNames("B-", count);
    for (const std::string& name : a)
      close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));

    // A bare loop over the same million names takes 4.4 s or 5.1 s from one
    // round to the next on a shared machine: enough rounds that a cost of a
    // few percent stands out of that.
    const int repeats = repeats_text ? std::atoi(repeats_text) : 7;
    std::vector<double> undo_s, loop_s, ratios;
    long peak_kb = 0;
    for (int r = 0; r < repeats; ++r) {
      RunForward(folder, a);
      const Measured undo = Process(self, {program, "--undo", folder});
      undo_s.push_back(undo.seconds);
      peak_kb = std::max(peak_kb, undo.peak_kb);
      PlainForward(folder, a, b);
      loop_s.push_back(
          Process(self, {self, "--bare-reverse-loop", folder, std::to_string(count)}).seconds);
      ratios.push_back(undo_s.back() / loop_s.back());
    }
    if (count == sizes.back()) {
      // A finished run's journal of this size, kept as start-up finds it.
      RunForward(folder, a);
      const fs::path journals = fs::path(folder + "-state") / "kestrova";
      const fs::path journal = fs::directory_iterator(journals)->path();
      const fs::path copy = fs::path(argv[2]) / "kept.journal";
      fs::copy_file(journal, copy, fs::copy_options::overwrite_existing);
      PlainForward(folder, b, a);
      CompareKeptRuns(self, folder, copy, count);
      fs::remove(copy);
    }
    const double ratio = Median(undo_s) / Median(loop_s);
    const std::string size = std::to_string(count);
    std::printf(
        "undo %s files: kestrova --undo %.3f s, bare reverse loop %.3f s (medians of %d);"
        " rounds' ratios",
        size.c_str(), Median(undo_s), Median(loop_s), repeats);
    for (const double round : ratios) std::printf(" %.3f", round);
    std::printf("\n");
    Show("kestrova --undo vs a bare reverse loop, tmpfs " + size, ratio, "x", "<= 1.15x",
         ratio <= 1.15);
    if (count >= 1000000)
      Show("kestrova --undo peak memory (maxrss), tmpfs " + size,
           static_cast<double>(peak_kb) / 1024.0, "MB", "<= 64 MB", peak_kb <= 64 * 1024);
    fs::remove_all(folder);
    fs::remove_all(folder + "-state");
  }

  const char* crafted_text = std::getenv("KESTROVA_BENCH_CRAFTED");
  const std::size_t crafted = crafted_text ? std::strtoul(crafted_text, nullptr, 10) : 10000000;
  if (crafted > 0)
    CompareCraftedPlans(self, program, argv[2], crafted,
                        repeats_text ? std::max(1, std::atoi(repeats_text)) : 5);
  return 0;
}
