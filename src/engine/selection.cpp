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

void SelectByExtension(NameList listed, std::string_view text, Selection& chosen) {
  chosen.clear();
  const std::size_t count = listed.names.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = listed.names[i];
    const std::size_t start = listed.extension_starts[i];
    if (name.size() - start == text.size() &&
        EqualsIgnoringAsciiCase(std::string_view(name).substr(start), text))
      chosen.push_back(static_cast<std::uint32_t>(i));
  }
}

std::vector<std::string> SelectByExtension(std::span<const std::string> names,
                                           std::string_view text) {
  // Lower-casing both sides and upper-casing both sides fold the same pairs
  // of bytes, so one folded comparison per name does.
  std::vector<std::string> chosen;
  for (const std::string& name : names) {
    if (EqualsIgnoringAsciiCase(ExtensionPart(name), text)) chosen.push_back(name);
  }
  return chosen;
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
