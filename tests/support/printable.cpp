/*
 * Turns raw bytes into unambiguous ASCII text, one byte at a time.
 */
#include "printable.h"

#include <cstdio>

namespace kestrova::testing {

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // A backslash becomes \x5c, so literal text cannot pass for an escape.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace kestrova::testing
