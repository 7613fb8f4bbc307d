// The number boxes' conversion: any bytes either give the value that the
// plain restatement of the rules gives, or the conversion error that quotes
// the text; decimal and hexadecimal texts of a value read back as it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/integer_text.h"
#include "fuzz_check.h"
#include "reference_model.h"

namespace {

using kestrova::engine::ConversionError;
using kestrova::engine::ParseInteger;

std::optional<std::int32_t> Parse(const std::string& text) {
  try {
    return ParseInteger(text);
  } catch (const ConversionError& error) {
    KESTROVA_FUZZ_CHECK(error.text() == text);
    // what() is a C string, so a NUL in the text ends the message there.
    const std::string message = "'" + text + "' is not a valid integer value";
    KESTROVA_FUZZ_CHECK(error.what() == message.substr(0, message.find('\0')));
    return std::nullopt;
  }
}

bool IsDecimal(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i == text.size()) return false;
  return text.find_first_not_of("0123456789", i) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> value = Parse(text);
  KESTROVA_FUZZ_CHECK(value == kestrova::model::ParseInt(text));
  if (!value) return 0;

  if (IsDecimal(text)) {
    // strtoll reads the same decimal texts; leading spaces it skips too.
    KESTROVA_FUZZ_CHECK(std::strtoll(text.c_str(), nullptr, 10) == *value);
  }
  KESTROVA_FUZZ_CHECK(Parse(std::to_string(*value)) == value);
  KESTROVA_FUZZ_CHECK(Parse("   " + std::to_string(*value)) == value);
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%08X", static_cast<unsigned>(*value));
  KESTROVA_FUZZ_CHECK(Parse(hex) == value);
  KESTROVA_FUZZ_CHECK(!Parse(text + " "));
  return 0;
}
