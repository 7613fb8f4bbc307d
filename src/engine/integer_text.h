#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova::engine {

// Raised when a number box does not hold an integer. Its message is
// "'<text>' is not a valid integer value", without a closing full stop; the
// default error display adds that.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
  const std::string& text() const { return text_; }
  // The whole message; what() ends at a NUL that the text may hold.
  const std::string& message() const { return message_; }

 private:
  std::string text_;
  std::string message_;
};

// Parses a signed 32-bit integer: any number of leading spaces (the space
// character only), then either an optional "+" or "-" and decimal digits with
// a value in the int32 range, or, with no sign, "$", "x", "X", "0x" or "0X"
// and at most eight significant hexadecimal digits whose bit pattern is the
// value ("$FFFFFFFF" is -1). Nothing may follow. Throws ConversionError.
std::int32_t ParseInteger(std::string_view text);

}  // namespace kestrova::engine
