#pragma once

#include <functional>

#include "app/CommandLine.h"

class QApplication;
class QPalette;
class QTranslator;

namespace kestrova {

// The application-wide settings the windows rely on: the name, the desktop
// entry, the light palette and Qt's Chinese texts (loaded into `qt_texts`,
// which must outlive the application's use of it).
void PrepareApplication(QApplication& app, QTranslator& qt_texts);
QPalette LightPalette();

// The program's start-up in a running QApplication: the application name,
// the single-instance guard, and then either the warning of a second copy
// (no window, 0) or the two windows, opened on `start`, and the event loop,
// whose result it returns. Tests pass their own loop in place of
// QApplication::exec.
int RunKestrova(const std::function<int()>& event_loop = {}, const StartPlace& start = {});

// What follows the command line once the GUI is up: a bad path is shown in
// the error dialog and ends the program with the command line's exit status;
// otherwise RunKestrova.
int StartKestrova(const CommandLine& command_line, const std::function<int()>& event_loop = {});

// Makes the QApplication (a display that cannot be opened ends the process
// with one line and status 1) and runs StartKestrova in it.
int StartGui(int& argc, char** argv, const CommandLine& command_line);

}  // namespace kestrova
