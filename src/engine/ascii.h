#pragma once

#include <string>
#include <string_view>

namespace kestrova::engine {

// Letter case folds byte by byte over a..z and A..Z only, wherever the byte
// stands: the second byte of a double-byte character folds too, every other
// byte stays.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// The text with its control characters written out ("\n", "\t", "\033",
// and U+0080 to U+009F as "\u009b"), so that a file name printed to a
// terminal can neither move the cursor nor start a line of its own.
std::string EscapeControlCharacters(std::string_view text);

// A name or path in the quotes messages put around it, “name”, its control
// characters written out.
std::string Quoted(std::string_view text);

// Equal after ASCII upper-casing both sides, compared byte for byte.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kestrova::engine
