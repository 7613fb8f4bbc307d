#pragma once

#include <QWidget>
#include <string>

namespace kestrova {

// Ctrl+Z in the main window: asks whether to undo the last run in `folder`
// and does so; shows what could not go back. Whether the folder changed (the
// file list is then read again). No run to undo there: nothing happens.
// While the run is looked for and while it is undone, `window` stays alive
// and deaf, with the wait cursor.
bool OfferUndoOfLastRun(const std::string& folder, QWidget& window);

// At start: when the newest run was cut short, asks whether to undo it, or
// else keeps its names and marks it finished.
void OfferUndoOfCutShortRun();

// kestrova --undo [FOLDER], without a display: prints one line per pair that
// did not go back and a summary; 0 all went back, 1 some did not, 2 nothing
// to undo or the journal cannot be used.
int UndoFromCommandLine(const std::string& folder);

}  // namespace kestrova
