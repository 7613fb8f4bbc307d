#pragma once

#include <QFont>

namespace kestrova::widgets {

// The windows' Song face: SimSun where it is installed, else the Song face of
// fonts-arphic-uming, at a size in pixels. On Windows it is drawn from the
// face's own bitmap strikes, black on the light palette.
QFont SongFont(int pixel_size);

// Makes the Song face shipped beside the program (uming.ttc, for Windows
// without SimSun) known to the application, when there is one. On Windows the
// Song face becomes the application's font too, so that the message boxes
// and Qt's own menus draw from the same strikes as the windows.
void UseSongFace();

}  // namespace kestrova::widgets
