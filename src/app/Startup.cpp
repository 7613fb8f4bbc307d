#include "app/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "DirsForm.h"
#include "Help.h"
#include "UndoPrompt.h"
#include "app/DisplayFailureExit.h"
#include "platform/forward_request.h"
#include "platform/instance_guard.h"
#include "platform/name_text.h"
#include "platform/runtime_folder.h"
#include "platform/show_state.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/ScreenFit.h"
#include "widgets/SongFont.h"

namespace kestrova {

namespace {

using widgets::Dialogs;
using widgets::ShowErrorDialog;

// The first window is shown as the program's starter asked: a shortcut set
// to "Maximized" or "Minimized" on Windows.
void ShowAsAsked(QWidget& window) {
  switch (platform::StartShowState()) {
    case platform::ShowState::Maximized:
      window.showMaximized();
      break;
    case platform::ShowState::Minimized:
      window.showMinimized();
      break;
    case platform::ShowState::Normal:
      window.show();
      break;
  }
}

void WarnAlreadyRunning() {
  // Parentless, as no window of this copy exists.
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("警告!"), QStringLiteral("Kestrova已经运行!"),
                  QMessageBox::Ok);
  Dialogs::exec(box);
}

// What a second copy asks for: the window that takes input now (a box or
// the help window over the main window, else the main window) comes to the
// front, out of the task bar, and gets the focus.
void BringForward() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = Form1;
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

QPalette LightPalette() {
  // The system colours the layout's own colours were chosen against: button
  // face, white boxes, black text, grey text on disabled controls.
  const QColor face(240, 240, 240);
  const QColor grey_text(109, 109, 109);
  QPalette palette(Qt::black, face, Qt::white, QColor(160, 160, 160), QColor(160, 160, 160),
                   Qt::black, Qt::white, Qt::white, face);
  palette.setColor(QPalette::Midlight, QColor(227, 227, 227));
  palette.setColor(QPalette::Shadow, QColor(105, 105, 105));
  palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  palette.setColor(QPalette::PlaceholderText, grey_text);
  palette.setColor(QPalette::Link, Qt::blue);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, grey_text);
  palette.setColor(QPalette::Disabled, QPalette::Base, face);
  return palette;
}

void PrepareApplication(QApplication& app, QTranslator& qt_texts) {
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
  // The window belongs to its menu entry: docks group it under the entry's
  // icon and name (the Wayland app id; the X11 class is the entry's
  // StartupWMClass).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kestrova"));
  // The same light look whatever the desktop's theme: the layout forces some
  // colours (maroon, purple, blue, black texts), which a dark theme would put
  // on near-black.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  QApplication::setPalette(LightPalette());
  // After the style, which puts back the platform's fonts of the message
  // boxes and menus.
  widgets::UseSongFace();
  // The whole interface is Chinese, so Qt's own texts (an edit box's context
  // menu, standard buttons) are too, whatever the user's locale.
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_texts);
}

int RunKestrova(const std::function<int()>& event_loop, const StartPlace& start) {
  QTranslator qt_texts;
  PrepareApplication(*qApp, qt_texts);

  const std::string runtime = platform::RuntimeFolder();
  const platform::InstanceGuard guard = platform::InstanceGuard::Acquire(runtime);
  std::unique_ptr<platform::ForwardRequests> forward_requests;
  switch (guard.state()) {
    case platform::InstanceGuard::State::AlreadyRunning:
      WarnAlreadyRunning();
      // After the warning, so the window that comes forward is not covered by it.
      platform::AskRunningCopyForward(runtime);
      return 0;
    case platform::InstanceGuard::State::Unavailable:
      std::fprintf(
          stderr,
          "kestrova: 没有单实例保护，照常启动 (no single-instance guard: %s; starting anyway)\n",
          guard.problem().c_str());
      break;
    case platform::InstanceGuard::State::Acquired:
      forward_requests = std::make_unique<platform::ForwardRequests>(runtime, BringForward);
      if (!forward_requests->problem().empty()) {
        std::fprintf(stderr,
                     "kestrova: 再次启动时无法把窗口带到前面 (a second copy cannot bring this "
                     "window forward: %s)\n",
                     forward_requests->problem().c_str());
      }
      break;
  }

  // Before the window reads its folder, which an undo may change.
  OfferUndoOfCutShortRun();

  // Both windows live for the loop and go in the reverse order of their making.
  auto main_window = std::make_unique<TForm1>(nullptr, start.folder, start.extension);
  auto help_window = std::make_unique<TForm2>(main_window.get());
  main_window->setHelpWindow(help_window.get());
  Form1 = main_window.get();
  Form2 = help_window.get();
  widgets::KeepInsideScreen(*main_window);
  ShowAsAsked(*main_window);
  const int result = event_loop ? event_loop() : QApplication::exec();
  Form1 = nullptr;
  Form2 = nullptr;
  help_window.reset();
  main_window.reset();
  return result;
}

int StartKestrova(const CommandLine& command_line, const std::function<int()>& event_loop) {
  if (command_line.exit_status) {
    QTranslator qt_texts;
    PrepareApplication(*qApp, qt_texts);
    // Started from a file manager, the message would otherwise go unseen.
    const std::string& error = command_line.error;
    ShowErrorDialog(platform::NameToText(error));
    return *command_line.exit_status;
  }
  return RunKestrova(event_loop, command_line.start);
}

int StartGui(int& argc, char** argv, const CommandLine& command_line) {
  // Outside a login session Qt warns that the runtime folder is missing and
  // makes one in /tmp; it is given the program's own private one instead,
  // which the guard uses too.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    if (const std::string folder = platform::RuntimeFolder(); !folder.empty())
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
  }
  std::unique_ptr<QApplication> app;
  {
    const DisplayFailureExit on_failure(command_line.exit_status.value_or(1));
    app = std::make_unique<QApplication>(argc, argv);
  }
  return StartKestrova(command_line);
}

}  // namespace kestrova
