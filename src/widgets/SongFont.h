#pragma once

#include <QFont>

namespace kestrova::widgets {

// The windows' Song face: SimSun where it is installed, else the Song face of
// fonts-arphic-uming, at a size in pixels.
QFont SongFont(int pixel_size);

// Makes the Song face shipped beside the program (uming.ttc, for Windows
// without SimSun) known to the application; nothing when there is none.
void RegisterShippedSongFont();

}  // namespace kestrova::widgets
