// Start-up: the version line, and one copy at a time beside a real first copy.
#include "Startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "DirsForm.h"
#include "Help.h"
#include "error_display.h"
#include "qt_printers.h"

namespace kestrova::testing {
namespace {

// What a message box showed when the test answered it.
struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  // Counted separately because the standard set leaves out any custom button a box was given.
  QList<QAbstractButton*>::size_type buttons;
  QMessageBox::StandardButtons standard;
  bool parentless;
};

// Qt looks the folder up at each call, so the result follows XDG_RUNTIME_DIR. Before SetUp has set
// the variable, this would name another folder's lock.
std::string LockFile() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() +
         "/Kestrova.lock";
}

// Whether the process holds an flock on the guard's file, from the kernel's
// own table, so the test never takes the lock itself.
bool HoldsGuard(qint64 pid) {
  struct stat lock {};
  // No file yet means no guard, so a caller can poll while the first copy is still starting.
  if (stat(LockFile().c_str(), &lock) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, owner, device;
    // A line such as "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF" gives owner "1234" and device
    // "08:01:5678", and the text after the last colon is the inode, "5678". A process still
    // waiting for a lock has "->" in second place, so it is not taken for the holder.
    fields >> number >> kind >> advisory >> mode >> owner >> device;
    const auto inode = device.substr(device.rfind(':') + 1);
    if (kind == "FLOCK" && owner == std::to_string(pid) && inode == std::to_string(lock.st_ino))
      return true;
  }
  return false;
}

class Startup : public ::testing::Test {
 protected:
  // A runtime folder of this test's own (mkdtemp makes it 0700, as the guard
  // requires), so that start-up tests running side by side never meet.
  void SetUp() override {
    // Saved before the overwrite, since TearDown puts this value back.
    previous_runtime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.path()));
  }

  void TearDown() override {
    // The handler outlives a test body and may hold references to that body's locals, so it is
    // dropped first.
    Dialogs::answer = nullptr;
    // A failed assertion can leave the first copy running; it has to end before its folders are
    // removed.
    if (first_copy_.state() != QProcess::NotRunning) EndFirstCopy();
    qputenv("XDG_RUNTIME_DIR", previous_runtime_);
  }

  // The real program, on the offscreen platform, in the test's runtime folder.
  void StartFirstCopy() {
    // Taken from the current environment, so the child inherits the runtime folder set in SetUp
    // and competes for the same lock file as this process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first_copy_.setProcessEnvironment(environment);
    first_copy_.setWorkingDirectory(QString::fromStdString(folder_.path()));
    first_copy_.start(QStringLiteral(KESTROVA_PROGRAM), {});
    ASSERT_TRUE(first_copy_.waitForStarted());
    // A started process has not necessarily locked anything yet. Without this wait, of up to 20
    // seconds, the test's own RunKestrova could win the guard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HoldsGuard(first_copy_.processId()); }, 20000))
        << "the first copy never took the guard";
  }

  void EndFirstCopy() {
    // Waiting until the process is gone matters, because the kernel drops its flock only once the
    // descriptor is closed.
    first_copy_.terminate();
    ASSERT_TRUE(first_copy_.waitForFinished());
  }

  // Members are destroyed in reverse order, so the process object goes before the two folders it
  // was using.
  TempFolder runtime_;
  TempFolder folder_;
  QProcess first_copy_;

 private:
  QByteArray previous_runtime_;
};

TEST_F(Startup, ASecondCopyWarnsAndOpensNoWindow) {
  StartFirstCopy();
  std::vector<ShownBox> shown;
  Dialogs::answer = [&](QMessageBox& box) {
    shown.push_back({box.windowTitle(), box.text(), box.icon(), box.buttons().size(),
                     box.standardButtons(), box.parentWidget() == nullptr});
    return QMessageBox::Ok;
  };
  bool looped = false;
  // The callback stands in for the event loop. It returns 1 so that the expected 0 differs from
  // anything the loop would give.
  const int result = RunKestrova([&] {
    looped = true;
    return 1;
  });

  EXPECT_EQ(result, 0);
  EXPECT_FALSE(looped);
  // Fatal on a mismatch, because the checks below index the first element.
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

TEST_F(Startup, ANewCopyStartsAfterTheFirstHasEnded) {
  StartFirstCopy();
  EndFirstCopy();
  // Any box fails the test, yet still gets an answer so that the run can go on.
  Dialogs::answer = [](QMessageBox& box) {
    ADD_FAILURE() << "unexpected box: " << box.text().toStdString();
    return QMessageBox::Ok;
  };
  bool looped = false;
  const int result = RunKestrova([&] {
    looped = true;
    // These checks sit inside the callback because the forms exist only during the run; Form1 is
    // null again once RunKestrova returns.
    EXPECT_TRUE(HoldsGuard(QCoreApplication::applicationPid()));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kestrova"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QStringLiteral("Kestrova"));
    EXPECT_NE(Form1, nullptr);
    // EXPECT does not stop at a null form, so the pointer is tested again before each use.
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
  // The exit code means something only after a normal exit, so this is checked as well.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("Kestrova 1.1.0.0\n"));
}

// The second row puts the option behind another option and its value, so looking at the first
// argument alone would not pass.
INSTANTIATE_TEST_SUITE_P(Anywhere, VersionOption,
                         ::testing::Values(QStringList{"--version"},
                                           QStringList{"-platform", "xcb", "--version"}),
                         [](const auto& info) {
                           return info.index == 0 ? "Alone" : "AfterOtherOptions";
                         });

// The interface is Chinese and light whatever the desktop's locale and theme.
TEST(PreparedApplication, SpeaksChineseInQtsOwnTextsAndKeepsTheLightPalette) {
  // The constructor takes the button colour, then the window colour, so windows start out dark and
  // the light values below must come from PrepareApplication.
  QPalette dark(QColor(239, 240, 241), QColor(35, 38, 41));
  QApplication::setPalette(dark);
  QLocale::setDefault(QLocale(QLocale::English));
  // Has to live until the menu texts are read, as a destroyed translator is removed from the
  // application.
  QTranslator qt_texts;
  PrepareApplication(*qApp, qt_texts);

  QLineEdit edit(QStringLiteral("aaa-"));
  // The caller owns this menu. Declared after the edit, it is deleted before it.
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

}  // namespace
}  // namespace kestrova::testing
