#pragma once

#include <QWidget>
#include <string>

namespace kestrova {

// Ctrl+Z in the main window: asks whether to undo the last run in `folder`
// and does so; shows what could not go back. Whether the folder changed (the
// file list is then read again). No run to undo there: a short notice says so.
// While the run is looked for and while it is undone, `window` stays alive
// and deaf, with the wait cursor.
bool OfferUndoOfLastRun(const std::string& folder, QWidget& window);

// At start: when the newest run was cut short, asks whether to undo it, or
// else keeps its names and marks it finished.
void OfferUndoOfCutShortRun();

}  // namespace kestrova
