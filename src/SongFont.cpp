/*
 * Builds a font of the given pixel size from three families, listed in order of preference.
 */
#include "SongFont.h"

#include <QStringList>

namespace kestrova {

QFont SongFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Noto Serif CJK SC")});
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace kestrova
