#include "engine/ascii.h"

#include <algorithm>

namespace kestrova::engine {
namespace {

// Not std::toupper: that follows the C locale, and a byte of a double-byte
// character must fold only when it lies in a..z or A..Z.
constexpr char UpperByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr char LowerByte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), UpperByte);
  return result;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), LowerByte);
  return result;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return UpperByte(x) == UpperByte(y); });
}

}  // namespace kestrova::engine
