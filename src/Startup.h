#pragma once

#include <functional>

namespace kestrova {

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
