#pragma once

#include <string>
#include <string_view>

namespace kestrova::platform::win32 {

// Names cross the system's edge as UTF-16 and live inside as UTF-8. Windows
// allows names that are no valid UTF-16 (a surrogate without its partner);
// such a code unit is written as UTF-8 writes any other code point of its
// value (as WTF-8 does), so every name comes back unchanged.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace kestrova::platform::win32
