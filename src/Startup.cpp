/*
 * Takes the program from a parsed command line to its exit status. StartGui creates the
 * application object, StartKestrova stops early with an error dialog when the command line already
 * fixed a status, and RunKestrova takes the single-instance guard, builds both windows and runs
 * the event loop. Form1 and Form2 point to those windows and are cleared after the loop ends.
 */
#include "Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

#include "DirsForm.h"
#include "Help.h"
#include "error_display.h"
#include "platform/instance_guard.h"

namespace kestrova {

namespace {

void WarnAlreadyRunning() {
  // Parentless, as no window of this copy exists.
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("警告!"), QStringLiteral("Kestrova已经运行!"),
                  QMessageBox::Ok);
  Dialogs::exec(box);
}

}  // namespace

int RunKestrova(const std::function<int()>& event_loop, const StartPlace& start) {
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));

  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // A local, so it outlives the windows, which are destroyed before this function returns.
  const platform::InstanceGuard guard =
      platform::InstanceGuard::Acquire(runtime.toLocal8Bit().toStdString());
  switch (guard.state()) {
    case platform::InstanceGuard::State::AlreadyRunning:
      WarnAlreadyRunning();
      return 0;
    // Only a running copy stops the start; without a guard the program goes on unprotected against
    // a second one.
    case platform::InstanceGuard::State::Unavailable:
      std::fprintf(stderr, "kestrova: no single-instance guard (%s); starting anyway\n",
                   guard.problem().c_str());
      break;
    case platform::InstanceGuard::State::Acquired:
      break;
  }

  auto main_window = std::make_unique<TForm1>(nullptr, start.folder, start.extension);
  Form1 = main_window.get();
  // The help window goes when the main window goes.
  Form2 = new TForm2(Form1);
  Form1->setHelpWindow(Form2);
  Form1->show();
  const int result = event_loop ? event_loop() : QApplication::exec();
  // Deletes the help window too, as its child, so both pointers are cleared next.
  main_window.reset();
  Form1 = nullptr;
  Form2 = nullptr;
  return result;
}

int StartKestrova(const CommandLine& command_line, const std::function<int()>& event_loop) {
  if (command_line.exit_status) {
    // Started from a file manager, the message would otherwise go unseen.
    const std::string& error = command_line.error;
    ShowErrorDialog(QString::fromLocal8Bit(error.data(), qsizetype(error.size())));
    return *command_line.exit_status;
  }
  return RunKestrova(event_loop, command_line.start);
}

int StartGui(int& argc, char** argv, const CommandLine& command_line) {
  // Declared outside the block, so the application outlives on_failure, which covers only its
  // construction.
  std::unique_ptr<QApplication> app;
  {
    const DisplayFailureExit on_failure;
    app = std::make_unique<QApplication>(argc, argv);
  }
  return StartKestrova(command_line);
}

}  // namespace kestrova
