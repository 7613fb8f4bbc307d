/*
 * Each name passes through QString in one fixed encoding, UTF-8 on Windows and the local 8-bit one
 * elsewhere, so both directions must change together.
 */
#include "platform/name_text.h"

#include <QByteArray>

namespace kestrova::platform {

#ifdef _WIN32

QString NameToText(std::string_view name) {
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string TextToName(const QString& text) {
  return text.toUtf8().toStdString();
}

std::string NameOfPath(const std::filesystem::path& path) {
  // The native path is UTF-16 here, so it goes through QString to become UTF-8.
  return TextToName(QString::fromStdWString(path.native()));
}

#else

QString NameToText(std::string_view name) {
  return QString::fromLocal8Bit(name.data(), qsizetype(name.size()));
}

std::string TextToName(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

std::string NameOfPath(const std::filesystem::path& path) {
  return path.native();
}

#endif

}  // namespace kestrova::platform
