#include "engine/selection.h"

#include <utility>

#include "engine/ascii.h"

namespace kestrova::engine {

bool ExceedsLengthLimit(std::string_view text) {
  return text.size() > kMaxExtensionBytes;
}

std::optional<std::size_t> FindReserved(std::string_view text,
                                        std::span<const std::string> reserved) {
  const std::string upper = AsciiUpper(text);
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    if (reserved[i] == upper) return i;
  }
  return std::nullopt;
}

std::string_view ExtensionPart(std::string_view name) {
  return name.substr(ExtensionStart(name));
}

std::uint32_t ExtensionStart(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? 0 : static_cast<std::uint32_t>(dot + 1);
}

namespace {

// A NUL byte followed by another byte: no part of four bytes or fewer
// without a NUL packs to it.
constexpr ExtensionKey kKeyOfNoText = 0x0100;

// The key of a text, or none when the text holds a NUL or is too long, so
// that keys cannot tell whether it matches.
std::optional<ExtensionKey> KeyOfText(std::string_view text) {
  if (text.size() > kMaxExtensionBytes || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  ExtensionKey key = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    key |= ExtensionKey{byte} << (8 * i);
  }
  return key;
}

}  // namespace

ExtensionKey ExtensionKeyOf(std::string_view name) {
  return KeyOfText(ExtensionPart(name)).value_or(kKeyOfNoText);
}

void SelectByExtension(NameList listed, std::string_view text, Selection& chosen) {
  chosen.clear();
  const std::size_t count = listed.names.size();
  const std::optional<ExtensionKey> wanted = KeyOfText(text);
  if (!wanted) {
    // Texts the box never holds (too long, or with a NUL): compared in full.
    for (std::size_t i = 0; i < count; ++i) {
      if (EqualsIgnoringAsciiCase(ExtensionPart(listed.names[i]), text))
        chosen.push_back(static_cast<std::uint32_t>(i));
    }
    return;
  }
  const ExtensionKey* keys = listed.extension_keys.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (keys[i] == *wanted) chosen.push_back(static_cast<std::uint32_t>(i));
  }
}

std::string CountLabelText(std::string_view text, std::int32_t count) {
  return "该工作目录中含（*." + AsciiLower(text) + "）文件：" + std::to_string(count) + " 个";
}

std::string TotalLabelText(std::int32_t count) {
  return CountLabelText("*", count);
}

bool MayStart(std::string_view text, std::int32_t count) {
  return count > 0 && !text.empty();
}

ExtensionChoice ChooseByExtension(std::string_view typed, NameList listed,
                                  std::span<const std::string> reserved, Selection reused) {
  ExtensionChoice choice;
  // The reserved check sees the text the length limit left, so a long text
  // is compared as the empty one.
  std::string_view text = typed;
  if (ExceedsLengthLimit(text)) text = {};
  if (FindReserved(text, reserved)) text = {};
  choice.text = text;
  choice.empties_box = text != typed;

  choice.chosen = std::move(reused);
  SelectByExtension(listed, text, choice.chosen);
  const auto count = static_cast<std::int32_t>(choice.chosen.size());
  choice.label = CountLabelText(text, count);
  choice.may_start = MayStart(text, count);
  if (choice.may_start) choice.progress_position = 0;
  return choice;
}

}  // namespace kestrova::engine
