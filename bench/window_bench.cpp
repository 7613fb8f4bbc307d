// The main window at scale: a keystroke in the extension box and a whole
// rename run over a folder of 100,000 files, each against a baseline measured
// in the same run (a bare loop doing the least the same work needs), reported
// as the counter "x_baseline".
//
// The folder is a scratch folder (under $KESTROVA_BENCH_DIR, or /dev/shm when
// it is unset), removed at the end, with the journals of its runs beside it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DirsForm.h"
#include "scratch_folder.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FileListBox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 100'000;

fs::path BenchFolder() {
  static const ScratchFolder folder("kestrova-window-bench");
  return folder.path();
}

// The journals of the runs, kept out of the user's own.
fs::path StateFolder() {
  static const ScratchFolder folder("kestrova-window-bench-state");
  return folder.path();
}

std::string OldName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%06d.txt", i);
  return name;
}

// A fresh folder of kFiles empty .txt files.
void FillFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    const int fd = ::open((folder / OldName(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Mean timed seconds per iteration of each baseline, by name.
std::map<std::string, double>& Baselines() {
  static std::map<std::string, double> baselines;
  return baselines;
}

void ReportAgainst(benchmark::State& state, const std::string& baseline, double total_seconds) {
  const double mean = total_seconds / static_cast<double>(state.iterations());
  const auto found = Baselines().find(baseline);
  if (found != Baselines().end() && found->second > 0)
    state.counters["x_baseline"] = mean / found->second;
  state.counters["files"] = kFiles;
}

// The window opened on the bench folder, its message boxes counted and
// closed instead of shown.
class OpenWindow {
 public:
  explicit OpenWindow(const fs::path& folder) : previous_(QDir::currentPath()) {
    QDir::setCurrent(QString::fromStdString(folder.string()));
    kestrova::widgets::Dialogs::answer = [this](QMessageBox&) {
      ++dialogs_;
      return QMessageBox::Ok;
    };
    form_ = std::make_unique<TForm1>();
    form_->show();
    QApplication::processEvents();
  }
  ~OpenWindow() {
    form_.reset();
    kestrova::widgets::Dialogs::answer = nullptr;
    QDir::setCurrent(previous_);
  }
  OpenWindow(const OpenWindow&) = delete;
  OpenWindow& operator=(const OpenWindow&) = delete;

  template <typename T>
  T* Find(const char* name) const {
    return form_->findChild<T*>(name);
  }
  int dialogs() const { return dialogs_; }

 private:
  QString previous_;
  std::unique_ptr<TForm1> form_;
  int dialogs_ = 0;
};

// The least a selection must do: find the part after the first "." of every
// name and compare it with the text, letter case ignored.
void BM_SelectionBaseline(benchmark::State& state, const std::string& text) {
  FillFolder(BenchFolder());
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back(OldName(i));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<const std::string*> chosen;
    for (const std::string& name : names) {
      const auto dot = name.find('.');
      const std::string_view part = dot == std::string::npos
                                        ? std::string_view(name)
                                        : std::string_view(name).substr(dot + 1);
      bool equal = part.size() == text.size();
      for (std::size_t i = 0; equal && i < part.size(); ++i)
        equal = (part[i] | 0x20) == (text[i] | 0x20);
      if (equal) chosen.push_back(&name);
    }
    benchmark::DoNotOptimize(chosen.data());
    const double seconds = Seconds(Clock::now() - start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Baselines()["selection_" + text] = total / static_cast<double>(state.iterations());
}

// One keystroke into the extension box with 100,000 .txt files listed: from
// `before` to `before` + `key`, the extension box's change running over every
// listed name.
void BM_Keystroke(benchmark::State& state, const std::string& before, char key) {
  FillFolder(BenchFolder());
  OpenWindow window(BenchFolder());
  auto* edit2 = window.Find<QLineEdit>("Edit2");
  auto* start_button = window.Find<QPushButton>("TestButton");
  if (!edit2 || !start_button) {
    state.SkipWithError("the window has no Edit2 or TestButton");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    edit2->setText(QString::fromStdString(before));
    edit2->setCursorPosition(static_cast<int>(edit2->text().size()));
    const auto start = Clock::now();
    edit2->insert(QString(QChar(key)));
    const double seconds = Seconds(Clock::now() - start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["start_enabled"] = start_button->isEnabled();
  ReportAgainst(state, "selection_" + before + key, total);
}

// The least a run must do on disk: one no-replace rename per file.
void BM_RenameBaseline(benchmark::State& state) {
  const fs::path folder = BenchFolder();
  double total = 0;
  for (auto _ : state) {
    FillFolder(folder);
    const auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      char new_name[32];
      std::snprintf(new_name, sizeof new_name, "aaa-%06d.txt", i);
      renameat2(AT_FDCWD, (folder / OldName(i)).c_str(), AT_FDCWD, (folder / new_name).c_str(),
                RENAME_NOREPLACE);
    }
    const double seconds = Seconds(Clock::now() - start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Baselines()["rename"] = total / static_cast<double>(state.iterations());
}

// A whole run from the start button's click to the re-read list: both
// passes, 100,000 renames, the bar moving and the list read again.
void BM_WholeRun(benchmark::State& state) {
  const fs::path folder = BenchFolder();
  FillFolder(folder);
  OpenWindow window(folder);
  auto* edit2 = window.Find<QLineEdit>("Edit2");
  auto* edit4 = window.Find<QLineEdit>("Edit4");
  auto* start_button = window.Find<QPushButton>("TestButton");
  auto* refresh = window.Find<QPushButton>("btnBrowse");
  if (!edit2 || !edit4 || !start_button || !refresh) {
    state.SkipWithError("the window lacks Edit2, Edit4, TestButton or btnBrowse");
    return;
  }
  edit4->setText("6");  // 100,000 distinct names
  double total = 0;
  for (auto _ : state) {
    FillFolder(folder);
    refresh->click();
    edit2->setText("txt");
    if (!start_button->isEnabled()) {
      state.SkipWithError("typing txt did not enable the start button");
      return;
    }
    const auto start = Clock::now();
    start_button->click();
    const double seconds = Seconds(Clock::now() - start);
    state.SetIterationTime(seconds);
    total += seconds;
    if (!fs::exists(folder / "aaa-099999.txt") || !edit2->text().isEmpty()) {
      state.SkipWithError("the run did not complete");
      return;
    }
  }
  state.counters["dialogs"] = window.dialogs();
  ReportAgainst(state, "rename", total);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_STATE_HOME", StateFolder().c_str(), 1);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));

  // Each baseline is registered before what is measured against it, so
  // that it runs first.
  const auto timed = [](benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  timed(
      benchmark::RegisterBenchmark("SelectionBaseline/t", BM_SelectionBaseline, std::string("t")));
  timed(benchmark::RegisterBenchmark("Keystroke/no_match", BM_Keystroke, std::string(), 't'));
  timed(benchmark::RegisterBenchmark("SelectionBaseline/txt", BM_SelectionBaseline,
                                     std::string("txt")));
  timed(benchmark::RegisterBenchmark("Keystroke/all_match", BM_Keystroke, std::string("tx"), 't'));
  timed(benchmark::RegisterBenchmark("RenameBaseline", BM_RenameBaseline)->Iterations(3));
  timed(benchmark::RegisterBenchmark("WholeRun", BM_WholeRun)->Iterations(3));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
