#pragma once

#include <string>
#include <string_view>

namespace kestrova::platform::win32 {

// The long form of a path, as every path given to the file API is written:
// "\\?\C:\a\b" for a drive, "\\?\UNC\server\share\a" for a network share. In
// that form Windows takes each name exactly as it is (a name ending in "." or
// " " is not trimmed into another file's, a device's name is a plain name) and
// a path may be longer than 260 characters. Windows no longer tidies such a
// path, so it is tidied here: "/" is read as "\", doubled separators and "."
// pieces go, ".." takes back the piece before it (never the root), and the
// names themselves are left alone. A relative path ("a\b", "\a", "C:a") is
// taken from `current`, an absolute folder. A path already in the long or the
// device form ("\\?\", "\\.\") is given as it is.
std::wstring LongPath(std::string_view path, std::string_view current);
// The same, from the process's current folder.
std::wstring LongPath(std::string_view path);

}  // namespace kestrova::platform::win32
