#pragma once

#include <string>
#include <string_view>

namespace kestrova::engine {

// Letter case folds byte by byte over a..z and A..Z only, wherever the byte
// stands: the second byte of a double-byte character folds too, every other
// byte stays.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// Equal after ASCII upper-casing both sides, compared byte for byte.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kestrova::engine
