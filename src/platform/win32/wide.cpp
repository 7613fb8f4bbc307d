/*
 * Converts names between UTF-16 and UTF-8 one code point at a time: each loop decodes a code point
 * and passes it to the appender for the other encoding. No input makes either direction fail.
 * Narrow() encodes a lone surrogate like any other value, and Wide() puts U+FFFD for bytes that
 * form no sequence.
 */
#include "platform/win32/wide.h"

#include <cstdint>

namespace kestrova::platform::win32 {
namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(char(code));
  } else if (code < 0x800) {
    out.push_back(char(0xC0 | (code >> 6)));
    out.push_back(char(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(char(0xE0 | (code >> 12)));
    out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(char(0x80 | (code & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (code >> 18)));
    out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(char(0x80 | (code & 0x3F)));
  }
}

void AppendUtf16(std::wstring& out, std::uint32_t code) {
  if (code < 0x10000) {
    out.push_back(wchar_t(code));
  } else {
    // 0x1F600 becomes 0xF600 here; its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give
    // 0xDE00.
    code -= 0x10000;
    out.push_back(wchar_t(0xD800 | (code >> 10)));
    out.push_back(wchar_t(0xDC00 | (code & 0x3FF)));
  }
}

bool IsHigh(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string Narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::uint32_t unit = std::uint16_t(wide[i]);
    if (IsHigh(unit) && i + 1 < wide.size() && IsLow(std::uint16_t(wide[i + 1]))) {
      const std::uint32_t low = std::uint16_t(wide[++i]);
      // The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = [&](std::size_t at) { return std::uint8_t(utf8[at]); };
    const std::uint32_t lead = byte(i);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    // The length test comes first, so the loop below never reads past the end of a cut-off
    // sequence.
    bool whole = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
    if (!whole) {
      // A byte that starts no sequence stands for itself, as the replacement character.
      out.push_back(wchar_t(0xFFFD));
      // Skips one byte only, so the bytes after it are judged afresh: E2 41 gives U+FFFD and then
      // "A".
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead: for E2 82 AC it is 0xFF >> 4 = 0x0F, leaving 2,
    // and the loop below builds 0x82 and then 0x20AC.
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    AppendUtf16(out, code);
    i += length;
  }
  return out;
}

}  // namespace kestrova::platform::win32
