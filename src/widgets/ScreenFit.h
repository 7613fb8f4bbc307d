#pragma once

class QWidget;

namespace kestrova::widgets {

// Moves a window that is about to be shown so that all of it, its frame as
// far as the system tells it, lies inside the available area of the screen
// it is on (the taskbar and docks aside). A window that fits stays where it
// is; one larger than the area goes to the area's top-left corner. Windows
// and most window managers show a window where it is asked, partly off the
// screen too: at 150 % on a 1024 × 768 screen the windows' own positions do.
void KeepInsideScreen(QWidget& window);

}  // namespace kestrova::widgets
