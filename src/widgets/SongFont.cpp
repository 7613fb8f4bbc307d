#include "widgets/SongFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "platform/text_drawing.h"

namespace kestrova::widgets {

QFont SongFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Noto Serif CJK SC")});
  font.setPixelSize(pixel_size);
  // AR PL UMing carries bitmap strikes from 11 to 16 pixels, as SimSun does
  // at its small sizes.
  if (platform::kSongFaceFromItsStrikes) font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void UseSongFace() {
  const QString file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("uming.ttc"));
  if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
  if (platform::kSongFaceFromItsStrikes) QApplication::setFont(SongFont(12));
}

}  // namespace kestrova::widgets
