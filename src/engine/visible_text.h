#pragma once

#include <string>
#include <string_view>

namespace kestrova::engine {

// The text with every character that would not show itself written out, so
// that a file name in a message or on a terminal can neither move the
// cursor, start a line of its own, turn the text around nor hide a character:
// control characters as "\n", "\t", "\033" and (U+0080 to U+009F) "\u009b";
// format characters (zero-width, bidirectional controls, the byte-order mark)
// and the line and paragraph separators as "\u200b" or, beyond U+FFFF,
// "\U000e0001"; bytes that are not UTF-8 as "\x9b". Everything else, Chinese
// included, stays as it is.
std::string VisibleText(std::string_view text);

// A name or path in the quotes messages put around it, “name”, made visible.
std::string Quoted(std::string_view text);

}  // namespace kestrova::engine
