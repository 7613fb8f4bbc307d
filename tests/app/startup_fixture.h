#pragma once

// What the start-up tests share: the real program run beside the test as a
// first copy, in a runtime folder of the test's own, and the boxes it shows.

#include <gtest/gtest.h>

#include "app/Startup.h"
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
#include "widgets/ErrorDisplay.h"
#include "widgets/FileListBox.h"

namespace kestrova::testing {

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
inline bool HoldsGuard(qint64 /*pid*/) {
  const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Kestrova");
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}
#else
inline std::string LockFile() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() +
         "/Kestrova.lock";
}

// Whether the process holds an flock on the guard's file, from the kernel's
// own table, so the test never takes the lock itself.
inline bool HoldsGuard(qint64 pid) {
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

}  // namespace kestrova::testing
