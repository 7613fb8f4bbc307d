#pragma once

#include <functional>

class QApplication;
class QPalette;
class QTranslator;

namespace kestrova {

// The application-wide settings the windows rely on: the name, the desktop
// entry, the light palette and Qt's Chinese texts (loaded into `qt_texts`,
// which must outlive the application's use of it).
void PrepareApplication(QApplication& app, QTranslator& qt_texts);
QPalette LightPalette();

// Whether "--version" stands anywhere on the command line.
bool AsksForVersion(int argc, char** argv);
// "Kestrova 1.1.0.0"
const char* VersionLine();

// The program's start-up in a running QApplication: the application name,
// the single-instance guard, and then either the warning of a second copy
// (no window, 0) or the two windows and the event loop, whose result it
// returns. Tests pass their own loop in place of QApplication::exec.
int RunKestrova(const std::function<int()>& event_loop = {});

}  // namespace kestrova
