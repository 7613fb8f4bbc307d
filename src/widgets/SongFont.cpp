#include "widgets/SongFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace kestrova::widgets {

QFont SongFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Noto Serif CJK SC")});
  font.setPixelSize(pixel_size);
  return font;
}

void RegisterShippedSongFont() {
  const QString file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("uming.ttc"));
  if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
}

}  // namespace kestrova::widgets
