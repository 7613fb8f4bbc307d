// Start-up: the command line (options without a display, a folder or a file
// to open, bad paths), and one copy at a time beside a real first copy.
#include "app/Startup.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DirsForm.h"
#include "Help.h"
#include "app/CommandLine.h"
#include "support/dialog_answer.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"
#include "widgets/error_display.h"

namespace kestrova::testing {
namespace {

// What a message box showed when the test answered it.
struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QList<QAbstractButton*>::size_type buttons;
  QMessageBox::StandardButtons standard;
  bool parentless;
};

#ifdef _WIN32
// Whether the guard, the named mutex, is held. Windows does not tell by whom,
// so these tests never run beside each other (their lock in CMake).
bool HoldsGuard(qint64 /*pid*/) {
  const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Kestrova");
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}
#else
std::string LockFile() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() +
         "/Kestrova.lock";
}

// Whether the process holds an flock on the guard's file, from the kernel's
// own table, so the test never takes the lock itself.
bool HoldsGuard(qint64 pid) {
  struct stat lock {};
  if (stat(LockFile().c_str(), &lock) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, owner, device;
    fields >> number >> kind >> advisory >> mode >> owner >> device;
    const auto inode = device.substr(device.rfind(':') + 1);
    if (kind == "FLOCK" && owner == std::to_string(pid) && inode == std::to_string(lock.st_ino))
      return true;
  }
  return false;
}

#endif

class Startup : public ::testing::Test {
 protected:
  // A runtime folder of this test's own (mkdtemp makes it 0700, as the guard
  // requires), so that start-up tests running side by side never meet.
  void SetUp() override {
    previous_runtime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.path()));
  }

  void TearDown() override {
    if (first_copy_.state() != QProcess::NotRunning) EndFirstCopy();
    qputenv("XDG_RUNTIME_DIR", previous_runtime_);
  }

  // The real program, on the offscreen platform, in the test's runtime folder.
  void StartFirstCopy() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first_copy_.setProcessEnvironment(environment);
    first_copy_.setWorkingDirectory(QString::fromStdString(folder_.path()));
    first_copy_.start(QStringLiteral(KESTROVA_PROGRAM), {});
    ASSERT_TRUE(first_copy_.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return HoldsGuard(first_copy_.processId()); }, 20000))
        << "the first copy never took the guard";
  }

  void EndFirstCopy() {
#ifdef _WIN32
    // Windows asks a program to end by closing its windows, which on the
    // offscreen platform it has none of.
    first_copy_.kill();
    ASSERT_TRUE(first_copy_.waitForFinished());
    // The system lets go of the dead copy's mutex a moment later.
    ASSERT_TRUE(QTest::qWaitFor([] { return !HoldsGuard(0); }, 10000));
#else
    first_copy_.terminate();
    ASSERT_TRUE(first_copy_.waitForFinished());
#endif
  }

  TempFolder runtime_;
  TempFolder folder_;
  QProcess first_copy_;

 private:
  QByteArray previous_runtime_;
};

TEST_F(Startup, ASecondCopyWarnsAndOpensNoWindow) {
  StartFirstCopy();
  std::vector<ShownBox> shown;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    shown.push_back({box.windowTitle(), box.text(), box.icon(), box.buttons().size(),
                     box.standardButtons(), box.parentWidget() == nullptr});
    return QMessageBox::Ok;
  });
  bool looped = false;
  const int result = RunKestrova([&] {
    looped = true;
    return 1;
  });

  EXPECT_EQ(result, 0);
  EXPECT_FALSE(looped);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, QStringLiteral("警告!"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Kestrova已经运行!"));
  EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(shown[0].buttons, 1);
  EXPECT_EQ(shown[0].standard, QMessageBox::Ok);
  EXPECT_TRUE(shown[0].parentless);
  EXPECT_EQ(Form1, nullptr);
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();

  // The first copy runs on and keeps its guard.
  EXPECT_EQ(first_copy_.state(), QProcess::Running);
  EXPECT_TRUE(HoldsGuard(first_copy_.processId()));
}

TEST_F(Startup, ASecondCopyGivenAFolderStillOnlyWarns) {
  StartFirstCopy();
  std::vector<QString> shown;
  const ScopedDialogAnswer answer([&](QMessageBox& box) {
    shown.push_back(box.text());
    return QMessageBox::Ok;
  });
  std::vector<std::string> args{"kestrova", folder_.path()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  bool looped = false;
  const int result = StartKestrova(ReadCommandLine(int(argv.size()), argv.data()), [&] {
    looped = true;
    return 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(looped);
  EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Kestrova已经运行!")});
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(Startup, ANewCopyStartsAfterTheFirstHasEnded) {
  StartFirstCopy();
  EndFirstCopy();
  const ScopedDialogAnswer answer([](QMessageBox& box) {
    ADD_FAILURE() << "unexpected box: " << box.text().toStdString();
    return QMessageBox::Ok;
  });
  bool looped = false;
  const int result = RunKestrova([&] {
    looped = true;
    EXPECT_TRUE(HoldsGuard(QCoreApplication::applicationPid()));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kestrova"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QStringLiteral("Kestrova"));
    EXPECT_NE(Form1, nullptr);
    EXPECT_TRUE(Form1 && Form1->isVisible());
    EXPECT_TRUE(Form1 && Form1->windowTitle() == QStringLiteral("Kestrova V1.1"));
    EXPECT_NE(Form2, nullptr);
    EXPECT_TRUE(Form2 && !Form2->isVisible());
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(looped);
  EXPECT_EQ(Form1, nullptr);
  // The guard goes with the run, so yet another copy could start now.
  EXPECT_FALSE(HoldsGuard(QCoreApplication::applicationPid()));
}

#ifndef _WIN32
// Without a display: Windows always has one.
class VersionOption : public ::testing::TestWithParam<QStringList> {};

TEST_P(VersionOption, PrintsTheVersionWithoutADisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A platform that needs a display which is not there: any QApplication would fail.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KESTROVA_PROGRAM), GetParam());
  ASSERT_TRUE(program.waitForFinished());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("Kestrova 1.1.0.0\n"));
}

INSTANTIATE_TEST_SUITE_P(Anywhere, VersionOption,
                         ::testing::Values(QStringList{"--version"},
                                           QStringList{"-platform", "xcb", "--version"}),
                         [](const auto& row) {
                           return row.index == 0 ? "Alone" : "AfterOtherOptions";
                         });

#endif

// The interface is Chinese and light whatever the desktop's locale and theme.
TEST(PreparedApplication, SpeaksChineseInQtsOwnTextsAndKeepsTheLightPalette) {
  QPalette dark(QColor(239, 240, 241), QColor(35, 38, 41));
  QApplication::setPalette(dark);
  QLocale::setDefault(QLocale(QLocale::English));
  QTranslator qt_texts;
  PrepareApplication(*qApp, qt_texts);

  QLineEdit edit(QStringLiteral("aaa-"));
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text();
  const QString all = items.join(QLatin1Char('|'));
  EXPECT_TRUE(all.contains(QStringLiteral("全选"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Select All"))) << all.toStdString();

  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Window), QColor(240, 240, 240));
  EXPECT_EQ(palette.color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(palette.color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.kestrova"));
}

#ifndef _WIN32
// Without a display and with POSIX paths: Linux only.
// What the real program did, run without any display.
struct Finished {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// The environment with no display, or with one where no server answers.
QProcessEnvironment WithoutDisplay(const char* unreachable_display = nullptr) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  if (unreachable_display)
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(unreachable_display));
  return environment;
}

Finished RunWithoutDisplay(const QStringList& arguments, const QString& folder = {},
                           const QStringList& as_user = {},
                           const QProcessEnvironment& environment = WithoutDisplay()) {
  QProcess program;
  program.setProcessEnvironment(environment);
  if (!folder.isEmpty()) program.setWorkingDirectory(folder);
  if (as_user.isEmpty()) {
    program.start(QStringLiteral(KESTROVA_PROGRAM), arguments);
  } else {
    program.start(QStringLiteral("setpriv"),
                  as_user + QStringList{QStringLiteral(KESTROVA_PROGRAM)} + arguments);
  }
  Finished finished;
  if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << "the program did not end by itself";
    return finished;
  }
  finished.status = program.exitCode();
  finished.out = program.readAllStandardOutput();
  finished.err = program.readAllStandardError();
  return finished;
}

int LineCount(const QByteArray& text) {
  return int(text.count('\n'));
}

TEST(CommandLineOptions, HelpAndVersionPrintAndEndWithoutADisplay) {
  for (const QString option : {"--help", "-h"}) {
    const Finished help = RunWithoutDisplay({option});
    EXPECT_EQ(help.status, 0) << option.toStdString();
    EXPECT_EQ(help.err, QByteArray()) << option.toStdString();
    const QString text = QString::fromUtf8(help.out);
    for (const char* part : {"Usage: kestrova", "用法", "[文件夹 FOLDER | 文件 FILE]", "--help",
                             "--version", "退出状态 Exit status", "  2  ", "man kestrova"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " not in\n"
                                                          << text.toStdString();
    EXPECT_EQ(help.out, QByteArray::fromStdString(UsageText()));
  }
  const Finished version = RunWithoutDisplay({QStringLiteral("-v")});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, QByteArray("Kestrova 1.1.0.0\n"));
  EXPECT_EQ(version.err, QByteArray());
}

TEST(CommandLineOptions, AnUnknownOptionIsNamedInOneLineBeforeTheUsage) {
  for (const QStringList& arguments :
       {QStringList{"--frobnicate"}, QStringList{"-q"}, QStringList{"/tmp", "--colour=red"}}) {
    const Finished run = RunWithoutDisplay(arguments);
    const QString option = arguments.last().section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(run.status, 2) << option.toStdString();
    EXPECT_EQ(run.out, QByteArray());
    const QByteArray first_line = run.err.left(run.err.indexOf('\n') + 1);
    EXPECT_EQ(first_line, "kestrova: 未知选项 unknown option '" + option.toUtf8() + "'\n");
    EXPECT_EQ(run.err.mid(first_line.size()), QByteArray::fromStdString(UsageText()));
  }
}

TEST(CommandLineOptions, WithoutADisplayTheWindowEndsWithOneLine) {
  const Finished run = RunWithoutDisplay({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QByteArray());
  EXPECT_EQ(LineCount(run.err), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("kestrova: no display")) << run.err.toStdString();
}

// ":97": no server answers there. An abort fails RunWithoutDisplay itself.
TEST(CommandLineOptions, WhenTheDisplayCannotBeOpenedTheWindowEndsWithOneLine) {
  const Finished run = RunWithoutDisplay({}, {}, {}, WithoutDisplay(":97"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(LineCount(run.err), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("kestrova: cannot open the display")) << run.err.toStdString();
}

// A bad path keeps its status when the display then cannot be opened.
TEST(CommandLineOptions, ABadPathEndsWithItsStatusAlsoWhenTheDisplayCannotBeOpened) {
  const Finished run = RunWithoutDisplay({"/nonexistent"}, {}, {}, WithoutDisplay(":97"));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.startsWith("kestrova: 无法打开 “/nonexistent”")) << run.err.toStdString();
}

// Each path the program cannot open: its message names it and the reason,
// in one line, and the program ends with status 2 before any window.
TEST(CommandLinePaths, ABadPathIsNamedWithItsReason) {
  TempFolder folder;
  const std::string file = folder.AddFile("a.txt", "x");
  const std::string locked = folder.AddFolder("locked");
  chmod(locked.c_str(), 0700);
  chmod(folder.path().c_str(), 0711);  // nobody may pass, not list
  mkfifo((folder / "pipe").c_str(), 0644);
  const QStringList nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
  struct Case {
    std::string path;
    const char* reason;
    QStringList as_user;
  };
  const Case cases[] = {
      {folder / "missing", "不存在 (No such file or directory)", {}},
      {"missing/below", "不存在 (No such file or directory)", {}},
      {file + "/below", "路径中有一部分不是文件夹 (Not a directory)", {}},
      {folder / "pipe", "既不是文件夹也不是普通文件 (not a folder or a regular file)", {}},
      {"/dev/null", "既不是文件夹也不是普通文件 (not a folder or a regular file)", {}},
      {locked, "没有权限 (Permission denied)", nobody},
      {locked + "/x.txt", "不存在 (No such file or directory)", {}},
      {"", "不存在 (No such file or directory)", {}},
      // Private-use characters once passed for the program's own stand-ins
      // for undecodable arguments, and read past the argument list.
      {"\uE0002", "不存在 (No such file or directory)", {}},
      {"\uE000x", "不存在 (No such file or directory)", {}},
  };
  for (const Case& c : cases) {
    const Finished run = RunWithoutDisplay({QString::fromStdString(c.path)},
                                           QString::fromStdString(folder.path()), c.as_user);
    EXPECT_EQ(run.status, 2) << c.path;
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, "kestrova: 无法打开 “" + QByteArray::fromStdString(c.path) + "”：" +
                           QByteArray(c.reason) + "\n");
  }
  // Bytes that are not UTF-8 after "--", in a name that begins with "-".
  const QByteArray raw("-\xff.txt");
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(folder.path()));
  // QProcess passes arguments as UTF-8; the raw name goes through a shell.
  program.setProgram(QStringLiteral("/bin/sh"));
  program.setArguments({QStringLiteral("-c"),
                        QStringLiteral("exec \"$0\" -- \"$(printf '\\055\\377.txt')\""),
                        QStringLiteral(KESTROVA_PROGRAM)});
  program.setProcessEnvironment(WithoutDisplay());
  program.start();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_EQ(program.readAllStandardError(),
            "kestrova: 无法打开 “" + raw + "”：不存在 (No such file or directory)\n");

  const Finished two = RunWithoutDisplay({QString::fromStdString(folder.path()), "/tmp"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err,
            QByteArray("kestrova: 只能打开一个文件夹或文件，却给出了 2 个 (give one FOLDER or "
                       "FILE, not 2)\n"));
}

#endif

// The program as started with a command line, in this process, with the
// window's folder compared against the process's own current folder.
class StartOnPath : public Startup {
 protected:
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    Startup::SetUp();
    here_ = folder_.AddFolder("here");
    there_ = folder_.AddFolder("there");
    for (const char* name : {"a.jpg", "b.jpg"}) folder_.AddFile(std::string("here/") + name, name);
    for (const char* name : {"x.jpg", "y.jpg", "notes.txt"})
      folder_.AddFile(std::string("there/") + name, name);
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(here_);
    answer_.emplace([this](QMessageBox& box) {
      shown_.push_back(box.windowTitle() + QStringLiteral(" | ") + box.text());
      return QMessageBox::Ok;
    });
  }
  void TearDown() override {
    std::filesystem::current_path(previous_folder_);
    Startup::TearDown();
  }

  int Start(std::vector<std::string> args, const std::function<void()>& in_loop) {
    args.insert(args.begin(), "kestrova");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return StartKestrova(ReadCommandLine(int(argv.size()), argv.data()), [&] {
      in_loop();
      return 0;
    });
  }

  template <typename T>
  static T* Control(const char* name) {
    T* control = Form1 ? Form1->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  static std::string Edit1() { return Control<QLineEdit>("Edit1")->text().toStdString(); }
  static std::string TreeFolder() {
    return Control<widgets::DirectoryListBox>("DirectoryListBox1")->directory();
  }
  static std::vector<std::string> Listed() {
    const auto names = Control<widgets::FileListBox>("FileListBox1")->names();
    return {names.begin(), names.end()};
  }

  std::string here_, there_;
  std::vector<QString> shown_;

 private:
  std::filesystem::path previous_folder_;
};

TEST_F(StartOnPath, AFolderOpensTheWindowOnIt) {
  for (const std::string& arg :
       {there_, std::string("../there"), there_ + "/", std::string("../there/.")}) {
    bool looped = false;
    EXPECT_EQ(
        Start({arg},
              [&] {
                looped = true;
                EXPECT_EQ(TreeFolder(), there_) << arg;
                EXPECT_EQ(Edit1(), there_) << arg;
                EXPECT_EQ(Listed(), (std::vector<std::string>{"notes.txt", "x.jpg", "y.jpg"}));
                EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), QString());
                EXPECT_FALSE(Control<QPushButton>("TestButton")->isEnabled());
              }),
        0);
    EXPECT_TRUE(looped) << arg;
  }
  EXPECT_EQ(shown_, std::vector<QString>{});
}

TEST_F(StartOnPath, AFileOpensItsFolderWithItsExtensionTypedAndARunRenamesThere) {
  EXPECT_EQ(Start({"../there/y.jpg"},
                  [&] {
                    EXPECT_EQ(Edit1(), there_);
                    EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), QStringLiteral("jpg"));
                    EXPECT_EQ(Control<QLabel>("Label3")->text(),
                              QStringLiteral("该工作目录中含（*.jpg）文件：2 个"));
                    EXPECT_EQ(Form1->selectedFiles(), (std::vector<std::string>{"x.jpg", "y.jpg"}));
                    QPushButton* start = Control<QPushButton>("TestButton");
                    ASSERT_TRUE(start->isEnabled());
                    start->click();
                  }),
            0);
  EXPECT_EQ(shown_, std::vector<QString>{});
  std::vector<std::string> there, here;
  for (const auto& entry : std::filesystem::directory_iterator(there_))
    there.push_back(entry.path().filename().string());
  for (const auto& entry : std::filesystem::directory_iterator(here_))
    here.push_back(entry.path().filename().string());
  std::ranges::sort(there);
  std::ranges::sort(here);
  EXPECT_EQ(there, (std::vector<std::string>{"aaa-000.jpg", "aaa-001.jpg", "notes.txt"}));
  EXPECT_EQ(here, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(folder_.Content("there/aaa-001.jpg"), "y.jpg");
}

#ifndef _WIN32
// Names as raw bytes and POSIX reasons: Linux only.
TEST_F(StartOnPath, AFolderNameThatIsNotUtf8OpensByItsBytes) {
  const std::string odd = folder_ / "\xb7\xe7\xbe\xb0";  // GBK bytes, not UTF-8
  std::filesystem::create_directory(odd);
  folder_.AddFile("\xb7\xe7\xbe\xb0/c.png", "c");
  EXPECT_EQ(Start({odd},
                  [&] {
                    EXPECT_EQ(TreeFolder(), odd);
                    EXPECT_EQ(Listed(), std::vector<std::string>{"c.png"});
                  }),
            0);
  EXPECT_EQ(Start({odd + "/c.png"},
                  [&] {
                    EXPECT_EQ(TreeFolder(), odd);
                    EXPECT_EQ(Form1->selectedFiles(), std::vector<std::string>{"c.png"});
                  }),
            0);
}

TEST_F(StartOnPath, ABadPathIsShownInTheErrorDialogAndOpensNoWindow) {
  const struct {
    std::vector<std::string> args;
    QString text;
  } cases[] = {
      {{"../nowhere"}, QStringLiteral("无法打开 “../nowhere”：不存在 (No such file or directory)")},
      {{"/dev/null"},
       QStringLiteral(
           "无法打开 “/dev/null”：既不是文件夹也不是普通文件 (not a folder or a regular file)")},
      {{there_, here_},
       QStringLiteral("只能打开一个文件夹或文件，却给出了 2 个 (give one FOLDER or FILE, not 2)")},
  };
  for (const auto& c : cases) {
    shown_.clear();
    bool looped = false;
    EXPECT_EQ(Start(c.args, [&] { looped = true; }), 2);
    EXPECT_FALSE(looped);
    EXPECT_EQ(shown_, std::vector<QString>{QStringLiteral("Error | ") + c.text});
    EXPECT_EQ(Form1, nullptr);
    // No guard was taken either.
    EXPECT_FALSE(HoldsGuard(QCoreApplication::applicationPid()));
  }
}

#endif

}  // namespace
}  // namespace kestrova::testing
