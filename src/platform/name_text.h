#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::platform {

// Names and paths live inside the program as bytes in the system's name
// encoding: on Linux the bytes the disk holds, decoded for display as Qt
// decodes local 8-bit text (so a name that is no valid text still renames
// correctly); on Windows UTF-8, made from the system's UTF-16 at its edge.
// These two are the one way between those bytes and the text a window shows.
QString NameToText(std::string_view name);
std::string TextToName(const QString& text);

// A path of the standard library's as such bytes.
std::string NameOfPath(const std::filesystem::path& path);

}  // namespace kestrova::platform
