#pragma once

namespace kestrova::platform {

// Whether the program's text is the Song face drawn from its bitmap strikes
// (11 to 16 pixels, unsmoothed) everywhere, message boxes and Qt's menus
// included. On Windows it is: Qt's FreeType engine (chosen in the program's
// qt.conf) draws a strike only for text without antialiasing, and the face's
// thin outlines antialiased come out light grey. Linux keeps the desktop's
// fonts and rendering.
#ifdef _WIN32
inline constexpr bool kSongFaceFromItsStrikes = true;
#else
inline constexpr bool kSongFaceFromItsStrikes = false;
#endif

}  // namespace kestrova::platform
