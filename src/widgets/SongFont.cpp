#include "widgets/SongFont.h"

#include <QApplication>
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
#ifdef _WIN32
  // AR PL UMing carries bitmap strikes from 11 to 16 pixels, as SimSun does
  // at its small sizes; Qt's FreeType engine (chosen in the program's
  // qt.conf) draws a strike only for text without antialiasing, and the
  // face's thin outlines antialiased come out light grey. Linux keeps the
  // desktop's rendering.
  font.setStyleStrategy(QFont::NoAntialias);
#endif
  return font;
}

void UseSongFace() {
  const QString file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("uming.ttc"));
  if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
#ifdef _WIN32
  QApplication::setFont(SongFont(12));
#endif
}

}  // namespace kestrova::widgets
