// The window at scale, in a process of its own so that its peak memory is
// the window's: start-up to the listed folder, one keystroke that selects
// every name, and whole rename runs against a bare renameat2(RENAME_NOREPLACE)
// loop over the same names in the same process, on the folder given.
//
//   scale_bench FOLDER FILES [REPEATS]
//
// FOLDER is made (or emptied) and filled with FILES names IMG_000000.jpg...;
// each run gives them the names A-000000.jpg... and the bare loop does the
// same; the runs' journals go to FOLDER-state, removed at the end. Prints
// one "name value" line per figure; scripts/bench.sh sets them beside their
// targets. Asserts nothing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DirsForm.h"
#include "platform/memory.h"
#include "widgets/ErrorDisplay.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Seconds since this process was started, exec and loading included.
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22, counted after the command's closing parenthesis (field 2).
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - started;
}

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string Numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Renames every `from` name to its `to` name, never replacing; returns the
// seconds the loop took and counts the failures.
double RenameLoop(int folder_fd, const std::vector<std::string>& from,
                  const std::vector<std::string>& to, int& failures) {
  failures = 0;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (renameat2(folder_fd, from[i].c_str(), folder_fd, to[i].c_str(), RENAME_NOREPLACE) != 0)
      ++failures;
  }
  return Seconds(Clock::now() - start);
}

// Counts the longest stretch in which the event loop was not serviced: a
// posted event that posts itself again each time it is handled.
class LoopProbe : public QObject {
 public:
  void Start() {
    running_ = true;
    longest_ = 0;
    last_ = Clock::now();
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  double Stop() {
    QCoreApplication::processEvents();
    running_ = false;
    return longest_;
  }

 protected:
  void customEvent(QEvent*) override {
    if (!running_) return;
    const auto now = Clock::now();
    longest_ = std::max(longest_, Seconds(now - last_));
    last_ = now;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
  }

 private:
  bool running_ = false;
  double longest_ = 0;
  Clock::time_point last_;
};

// The main thread's CPU for a keystroke that makes the extension box's text
// choose every name ("jp" chooses none, "jpg" all), the median of many.
double KeystrokeCpuSeconds(QLineEdit& box) {
  std::vector<double> keystrokes;
  for (int i = 0; i < 15; ++i) {
    box.setText(QStringLiteral("jp"));
    box.setCursorPosition(2);
    const double before = ThreadCpuSeconds();
    box.insert(QStringLiteral("g"));
    keystrokes.push_back(ThreadCpuSeconds() - before);
  }
  return Median(keystrokes);
}

// Seconds that `LC_ALL=C ls FOLDER` takes, its output thrown away: the
// median of three.
double LsSeconds(const fs::path& folder) {
  const std::string command = "LC_ALL=C ls '" + folder.string() + "' >/dev/null";
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    runs.push_back(Seconds(Clock::now() - start));
  }
  return Median(runs);
}

void Print(const char* name, double value) {
  std::printf("%s %.6g\n", name, value);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER FILES [REPEATS]\n", argv[0]);
    return 2;
  }
  // As the program does at its start.
  kestrova::platform::ReturnLargeBlocksWhenFreed();
  const fs::path folder = argv[1];
  // The journals of the runs, beside the folder and not among the user's own.
  const fs::path state = folder.string() + "-state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const int files = std::atoi(argv[2]);
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  // The names are made as needed, not held: the peak is to be the window's.
  const auto fill_start = Clock::now();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < files; ++i) {
    const int fd = ::openat(folder_fd, Numbered("IMG_%06d.jpg", i).c_str(),
                            O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  ::syncfs(folder_fd);
  const double fill_seconds = Seconds(Clock::now() - fill_start);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
  int dialogs = 0;
  kestrova::widgets::Dialogs::answer = [&dialogs](QMessageBox&) {
    ++dialogs;
    return QMessageBox::Ok;
  };

  // Start-up: the window opened on the folder, shown and painted.
  QDir::setCurrent(QString::fromStdString(folder.string()));
  auto form = std::make_unique<TForm1>();
  form->show();
  QApplication::processEvents();
  // From exec, loading included, to the painted window; the folder's making left out.
  Print("startup_s", SecondsSinceProcessStart() - fill_seconds);
  Print("ls_s", LsSeconds(folder));

  auto* edit2 = form->findChild<QLineEdit*>("Edit2");
  auto* edit3 = form->findChild<QLineEdit*>("Edit3");
  auto* edit4 = form->findChild<QLineEdit*>("Edit4");
  auto* start_button = form->findChild<QPushButton*>("TestButton");
  auto* refresh = form->findChild<QPushButton*>("btnBrowse");
  if (!edit2 || !edit3 || !edit4 || !start_button || !refresh) {
    std::fprintf(stderr, "scale_bench: the window lacks one of its boxes or buttons\n");
    return 1;
  }

  const double keystroke_s = KeystrokeCpuSeconds(*edit2);
  Print("keystroke_cpu_s", keystroke_s);
  Print("keystroke_enabled", start_button->isEnabled());
  // The same keystroke over a folder of one name: what a keystroke costs
  // whatever the folder holds (the label, the button), left out of the cost per name.
  {
    const fs::path one = folder.string() + "-one";
    fs::remove_all(one);
    fs::create_directories(one);
    std::ofstream(one / "IMG_000000.jpg").close();
    QDir::setCurrent(QString::fromStdString(one.string()));
    TForm1 small;
    small.show();
    QApplication::processEvents();
    auto* small_box = small.findChild<QLineEdit*>("Edit2");
    const double fixed_s = small_box ? KeystrokeCpuSeconds(*small_box) : 0;
    Print("keystroke_one_name_cpu_s", fixed_s);
    Print("per_file_keystroke_ns", std::max(0.0, keystroke_s - fixed_s) / files * 1e9);
    QDir::setCurrent(QString::fromStdString(folder.string()));
    fs::remove_all(one);
  }

  edit3->setText(QStringLiteral("A-"));
  edit4->setText(QStringLiteral("6"));
  const auto run = [&] {
    edit2->setText(QStringLiteral("jpg"));
    if (!start_button->isEnabled()) {
      std::fprintf(stderr, "scale_bench: jpg did not enable the start button\n");
      std::exit(1);
    }
    const auto start = Clock::now();
    start_button->click();
    const double seconds = Seconds(Clock::now() - start);
    if (::faccessat(folder_fd, Numbered("A-%06d.jpg", files - 1).c_str(), F_OK, 0) != 0) {
      std::fprintf(stderr, "scale_bench: the run did not rename every file\n");
      std::exit(1);
    }
    return seconds;
  };

  // The first run: a key typed during it (in the queue before it starts),
  // the event loop watched, and the peak memory once it is done.
  LoopProbe probe;
  QCoreApplication::postEvent(
      edit2, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  probe.Start();
  run();
  Print("longest_unserviced_s", probe.Stop());
  Print("key_during_run_applied", edit2->text().contains(QLatin1Char('x')));
  Print("peak_kb_after_run", double(PeakKilobytes()));

  std::vector<std::string> old_names, new_names;
  for (int i = 0; i < files; ++i) {
    old_names.push_back(Numbered("IMG_%06d.jpg", i));
    new_names.push_back(Numbered("A-%06d.jpg", i));
  }
  // The same loop on absolute paths, as the window's renamer forms them today.
  std::vector<std::string> old_paths, new_paths;
  for (int i = 0; i < files; ++i) {
    old_paths.push_back((folder / old_names[std::size_t(i)]).string());
    new_paths.push_back((folder / new_names[std::size_t(i)]).string());
  }
  int failures = 0;
  std::vector<double> bare, bare_absolute, whole, reread;
  for (int r = 0; r < repeats; ++r) {
    // Back to the old names, listed.
    RenameLoop(folder_fd, new_names, old_names, failures);
    bare.push_back(RenameLoop(folder_fd, old_names, new_names, failures));
    if (failures) std::fprintf(stderr, "scale_bench: %d bare renames failed\n", failures);
    RenameLoop(folder_fd, new_names, old_names, failures);
    bare_absolute.push_back(RenameLoop(AT_FDCWD, old_paths, new_paths, failures));
    RenameLoop(folder_fd, new_names, old_names, failures);
    refresh->click();

    whole.push_back(run());
    edit2->setText(QString());
    const auto start = Clock::now();
    refresh->click();
    reread.push_back(Seconds(Clock::now() - start));
  }
  const double bare_s = Median(bare), whole_s = Median(whole), reread_s = Median(reread);
  Print("bare_loop_s", bare_s);
  Print("whole_run_s", whole_s);
  Print("reread_s", reread_s);
  Print("run_to_last_rename_ratio", (whole_s - reread_s) / bare_s);
  Print("run_to_idle_ratio", whole_s / bare_s);
  Print("bare_absolute_loop_s", Median(bare_absolute));
  Print("run_to_last_rename_vs_absolute_loop", (whole_s - reread_s) / Median(bare_absolute));
  Print("dialogs", dialogs);
  Print("per_file_run_us", (whole_s - reread_s) / files * 1e6);
  Print("per_file_listing_us", reread_s / files * 1e6);
  form.reset();
  ::close(folder_fd);
  fs::remove_all(folder);
  fs::remove_all(state);
  return 0;
}
