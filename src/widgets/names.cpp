#include "widgets/names.h"

#include <QByteArray>
#include <QFile>

namespace kestrova::widgets {

QString DisplayName(std::string_view bytes) {
  return QFile::decodeName(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
}

}  // namespace kestrova::widgets
