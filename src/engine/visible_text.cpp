#include "engine/visible_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kestrova::engine {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// General category Cf (Unicode 15), with the line and paragraph separators
// U+2028 and U+2029, which start a line of their own in a message box.
constexpr CodeRange kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsInvisible(char32_t code) {
  const auto* range = std::ranges::lower_bound(kInvisible, code, {}, &CodeRange::last);
  return range != std::end(kInvisible) && range->first <= code;
}

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // 0: the bytes here are not UTF-8
};

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The well-formed UTF-8 sequence that `text` begins with (no overlong forms,
// no surrogates, nothing beyond U+10FFFF), as Unicode's table of them says.
Decoded DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!InRange(byte, i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) return {};
    code = (code << 6) | (byte & 0x3F);
  }
  return {code, length};
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escaped[12];
  std::snprintf(escaped, sizeof escaped, format, value);
  out.append(escaped);
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded decoded = DecodeUtf8(text);
    const char32_t code = decoded.code;
    if (decoded.length == 0) {
      AppendEscape(out, "\\x%02x", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (code == '\n') {
      out.append("\\n");
    } else if (code == '\t') {
      out.append("\\t");
    } else if (code == '\r') {
      out.append("\\r");
    } else if (code < 0x20 || code == 0x7F) {
      AppendEscape(out, "\\%03o", code);
    } else if ((code >= 0x80 && code <= 0x9F) || IsInvisible(code)) {
      // A terminal takes U+009B as the start of a sequence.
      AppendEscape(out, code <= 0xFFFF ? "\\u%04x" : "\\U%08x", code);
    } else {
      out.append(text.substr(0, decoded.length));
    }
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "“" + VisibleText(text) + "”";
}

}  // namespace kestrova::engine
