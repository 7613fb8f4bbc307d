// The window's run as a user sees it, from outside the program: the helper
// of scripts/outside-bench.sh. Each timed figure is taken by the same poller,
// which looks every quarter of a millisecond whether the run's last file has
// its new name on the disk, so that the window and the bare loop it is set
// against are measured alike.
//
//   outside_probe fill DIR N FORMAT          make N empty files FORMAT % i
//   outside_probe rename DIR N FROM TO       rename FROM % i to TO % i, untimed
//   outside_probe bare DIR N FROM TO [CPUS]  the bare renameat2(RENAME_NOREPLACE)
//                                            loop in a child process, timed from
//                                            the go to the first and the last new
//                                            name; with CPUS (a taskset list), the
//                                            loop alone runs there
//   outside_probe key DIR N FROM TO PID WINDOW KEYSYM
//                                            the key sent to WINDOW through XTEST
//                                            (as xdotool sends it, with the X
//                                            connection made beforehand), timed to
//                                            the first and the last file FROM % i
//                                            becoming TO % i and to the rest of
//                                            process PID's main thread
//   outside_probe key-last-only ...          the same, watching the last file only
//   outside_probe idle PID                   seconds from PID's start until its
//                                            main thread first rests
//
// Prints "name seconds" lines; asserts nothing. Beside the times, cpu_s:
// the CPU the loop used, or the window's main thread from the key to its
// rest, which other work on a shared machine sways far less; for the renames
// alone, cpu_first_to_last_s; and run_delay_s, the time the loop (or the
// window's main thread, from the first to the last rename) was ready to run
// but waited for a CPU.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 250us;
// The main thread counts as at rest once it has used no CPU for this long:
// shorter than the half second of a text cursor's blink.
constexpr auto kRestingFor = 150ms;
constexpr auto kGiveUpAfter = 600s;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "outside_probe: %s\n", what.c_str());
  std::exit(1);
}

std::string Numbered(const std::string& format, int i) {
  char name[256];
  std::snprintf(name, sizeof name, format.c_str(), i);
  return name;
}

std::vector<std::string> Names(const std::string& format, int n) {
  std::vector<std::string> names;
  names.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) names.push_back(Numbered(format, i));
  return names;
}

int OpenFolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(std::string("cannot open ") + path);
  return fd;
}

int RenameAll(int dir, const std::vector<std::string>& from, const std::vector<std::string>& to) {
  int failures = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (renameat2(dir, from[i].c_str(), dir, to[i].c_str(), RENAME_NOREPLACE) != 0) ++failures;
  }
  return failures;
}

// Waits until the file `old_name` has become `new_name`; the time that was
// first seen. It looks for the old name, which exists until the end: a
// name that exists is found in the kernel's cache without the folder's
// lock, while looking for one that does not (tmpfs keeps no record of
// absent names) takes the lock and so would hold up the renames it times.
Clock::time_point WaitForRename(int dir, const std::string& old_name, const std::string& new_name,
                                Clock::time_point since) {
  for (;;) {
    const auto now = Clock::now();
    if (::faccessat(dir, old_name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      if (::faccessat(dir, new_name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        Fail(old_name + " went, but " + new_name + " did not come");
      return now;
    }
    if (now - since > kGiveUpAfter) Fail("the name " + new_name + " never came");
    std::this_thread::sleep_for(kPollInterval);
  }
}

// A thread's two figures from the scheduler's own count, in nanoseconds:
// the CPU time it has used, and the time it was ready to run but waited for
// a CPU.
struct SchedStat {
  long long cpu_ns = -1;
  long long delay_ns = -1;
};
SchedStat ReadSchedStat(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
  SchedStat figures;
  stat >> figures.cpu_ns >> figures.delay_ns;
  return figures;
}

long long CpuNanoseconds(pid_t pid) {
  return ReadSchedStat(pid).cpu_ns;
}

long long ThreadCpuNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (long long)ts.tv_sec * 1'000'000'000 + ts.tv_nsec;
}

// The moment the main thread of `pid` last used CPU before resting for
// kRestingFor, watching from `since`.
Clock::time_point WaitForRest(pid_t pid, Clock::time_point since) {
  long long last = CpuNanoseconds(pid);
  auto changed_at = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(kPollInterval);
    const auto now = Clock::now();
    const long long ns = CpuNanoseconds(pid);
    if (ns < 0) Fail("process " + std::to_string(pid) + " is gone");
    if (ns != last) {
      last = ns;
      changed_at = now;
    } else if (now - changed_at >= kRestingFor) {
      return changed_at;
    }
    if (now - since > kGiveUpAfter) Fail("the window never came to rest");
  }
}

// Seconds since the process `pid` was started.
double SecondsSinceStart(pid_t pid, Clock::time_point at) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) Fail("process " + std::to_string(pid) + " is gone");
  // Field 22, counted after the command's closing parenthesis (field 2).
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double now = double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9;
  return now - Seconds(Clock::now() - at) - started;
}

// The first and the last file of the run watched in turn: the first name is
// let go once it has gone, as looking it up then would take the lock.
// With `pid`, the CPU its main thread had used at each, as first seen.
// Without `watch_first`, only the last file is watched: looking up the first
// name once it has gone takes the folder's lock while the run goes on, which
// a count of the run's waits for that lock must not see.
struct Seen {
  Clock::time_point first;
  Clock::time_point last;
  SchedStat at_first;
  SchedStat at_last;
};
Seen WaitForRun(int dir, int n, const std::string& from_format, const std::string& to_format,
                Clock::time_point since, pid_t pid = 0, bool watch_first = true) {
  Seen seen;
  seen.first = since;
  if (watch_first)
    seen.first = WaitForRename(dir, Numbered(from_format, 0), Numbered(to_format, 0), since);
  if (pid) seen.at_first = ReadSchedStat(pid);
  seen.last =
      WaitForRename(dir, Numbered(from_format, n - 1), Numbered(to_format, n - 1), seen.first);
  if (pid) seen.at_last = ReadSchedStat(pid);
  return seen;
}

// A taskset CPU list ("10-13", "2,5-7") as a set; anything else fails.
cpu_set_t CpuList(const std::string& text) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const auto number = [&](std::string_view digits) {
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0 ||
        value >= CPU_SETSIZE)
      Fail("bad CPU list " + text);
    return value;
  };
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    const std::string_view range(item);
    const std::size_t dash = range.find('-');
    const int first = number(range.substr(0, dash));
    const int last = dash == std::string_view::npos ? first : number(range.substr(dash + 1));
    if (last < first) Fail("bad CPU list " + text);
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) == 0) Fail("bad CPU list " + text);
  return set;
}

// With `loop_cpus`, the loop is moved there while its poller stays where the
// probe was started: the window's poller is kept off the window's CPUs alike.
// (A poller waking beside the loop every quarter millisecond lets the
// scheduler move the loop to that CPU whenever the kernel's own work takes
// the loop's, which halves the loop's waits for a CPU.)
int Bare(int dir, int n, const std::string& from_format, const std::string& to_format,
         const std::string& loop_cpus) {
  const std::optional<cpu_set_t> cpus =
      loop_cpus.empty() ? std::nullopt : std::optional(CpuList(loop_cpus));
  int go[2], ready[2];
  if (pipe(go) != 0 || pipe(ready) != 0) Fail("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    // Each side keeps only its own ends, so that either one's early exit
    // ends the other's read rather than leaving it waiting.
    close(go[1]);
    close(ready[0]);
    if (cpus && sched_setaffinity(0, sizeof *cpus, &*cpus) != 0) _exit(3);
    // The names are made before the go, as the window has its names listed.
    const std::vector<std::string> from = Names(from_format, n), to = Names(to_format, n);
    char byte = 0;
    if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(3);
    const long long cpu_before = ThreadCpuNanoseconds();
    const long long delay_before = ReadSchedStat(getpid()).delay_ns;
    const int failures = RenameAll(dir, from, to);
    const long long spent[2] = {ThreadCpuNanoseconds() - cpu_before,
                                ReadSchedStat(getpid()).delay_ns - delay_before};
    if (write(ready[1], spent, sizeof spent) != sizeof spent) _exit(3);
    _exit(failures == 0 ? 0 : 4);
  }
  close(go[0]);
  close(ready[1]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) Fail("the loop did not start");
  const auto start = Clock::now();
  if (write(go[1], &byte, 1) != 1) Fail("the loop got no go");
  const Seen seen = WaitForRun(dir, n, from_format, to_format, start);
  long long spent[2] = {};
  if (read(ready[0], spent, sizeof spent) != sizeof spent) Fail("the loop did not end");
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the bare loop failed");
  std::printf("first_name_s %.6f\n", Seconds(seen.first - start));
  std::printf("last_name_s %.6f\n", Seconds(seen.last - start));
  std::printf("cpu_s %.6f\n", double(spent[0]) * 1e-9);
  std::printf("run_delay_s %.6f\n", double(spent[1]) * 1e-9);
  return 0;
}

int Key(int dir, int n, const std::string& from_format, const std::string& to_format, pid_t pid,
        Window window, const char* keysym_name, bool watch_first) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) Fail("no display");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) Fail("no XTEST");
  const KeySym keysym = XStringToKeysym(keysym_name);
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (keysym == NoSymbol || code == 0) Fail(std::string("no key ") + keysym_name);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  // The window has handled what the focus brought before the key goes.
  WaitForRest(pid, Clock::now());

  const long long cpu_before = CpuNanoseconds(pid);
  const auto start = Clock::now();
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  const Seen seen = WaitForRun(dir, n, from_format, to_format, start, pid, watch_first);
  const auto rest = WaitForRest(pid, seen.last);
  std::printf("first_name_s %.6f\n", Seconds(seen.first - start));
  std::printf("last_name_s %.6f\n", Seconds(seen.last - start));
  std::printf("idle_s %.6f\n", Seconds(rest - start));
  std::printf("cpu_s %.6f\n", double(CpuNanoseconds(pid) - cpu_before) * 1e-9);
  std::printf("cpu_to_first_s %.6f\n", double(seen.at_first.cpu_ns - cpu_before) * 1e-9);
  std::printf("cpu_first_to_last_s %.6f\n",
              double(seen.at_last.cpu_ns - seen.at_first.cpu_ns) * 1e-9);
  std::printf("run_delay_first_to_last_s %.6f\n",
              double(seen.at_last.delay_ns - seen.at_first.delay_ns) * 1e-9);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto need = [&](std::size_t count) {
    if (args.size() != count) Fail("wrong arguments; see the head of bench/outside_probe.cpp");
  };
  if (args.empty()) need(1);
  const std::string& mode = args[0];
  if (mode == "fill") {
    need(4);
    const int dir = OpenFolder(argv[2]);
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      const int fd = ::openat(dir, Numbered(args[3], i).c_str(),
                              O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) Fail("cannot make file " + Numbered(args[3], i));
      ::close(fd);
    }
    ::syncfs(dir);
    return 0;
  }
  if (mode == "rename") {
    need(5);
    const int dir = OpenFolder(argv[2]);
    const int n = std::atoi(argv[3]);
    const int failures = RenameAll(dir, Names(args[3], n), Names(args[4], n));
    ::syncfs(dir);
    return failures == 0 ? 0 : 1;
  }
  if (mode == "bare") {
    if (args.size() != 6) need(5);
    return Bare(OpenFolder(argv[2]), std::atoi(argv[3]), args[3], args[4],
                args.size() == 6 ? args[5] : std::string());
  }
  if (mode == "key" || mode == "key-last-only") {
    need(8);
    return Key(OpenFolder(argv[2]), std::atoi(argv[3]), args[3], args[4], pid_t(std::atoi(argv[6])),
               Window(std::strtoul(argv[7], nullptr, 0)), argv[8], mode == "key");
  }
  if (mode == "idle") {
    need(2);
    const pid_t pid = pid_t(std::atoi(argv[2]));
    const auto rest = WaitForRest(pid, Clock::now());
    std::printf("startup_s %.6f\n", SecondsSinceStart(pid, rest));
    return 0;
  }
  Fail("unknown mode " + mode);
}
