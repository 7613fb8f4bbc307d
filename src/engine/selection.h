#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::engine {

// Extensions of system files that the extension box refuses, in the order
// they are compared.
inline constexpr std::array<std::string_view, 10> kReservedExtensions = {
    "EXE", "COM", "SYS", "DLL", "OCX", "INI", "DRV", "SRG", "VXD", "DEP"};

// Longer texts (in bytes: a Chinese character in UTF-8 counts 3) are refused.
inline constexpr std::size_t kMaxExtensionBytes = 4;

bool ExceedsLengthLimit(std::string_view text);

// The index of the first entry equal to the ASCII upper-cased text.
std::optional<std::size_t> FindReserved(std::string_view text,
                                        std::span<const std::string> reserved);

// The part after the first ".", or the whole name when it has none.
std::string_view ExtensionPart(std::string_view name);
// Where that part begins in the name.
std::uint32_t ExtensionStart(std::string_view name);

// A name's extension part as four bytes, ASCII lower-cased: the box holds at
// most kMaxExtensionBytes, so only parts that short can match, and a
// keystroke over a million names compares four bytes per name, read from one
// small array, rather than visiting each name. Shorter parts are padded with
// NUL, which no name holds; longer parts, and parts holding a NUL, get a key
// that no text has.
using ExtensionKey = std::uint32_t;
ExtensionKey ExtensionKeyOf(std::string_view name);

// The names of one reading of the file list, in display order, with each
// one's extension key, made once when the list was read.
struct NameList {
  std::span<const std::string> names;
  std::span<const ExtensionKey> extension_keys;  // one per name
};

// The chosen names: their indices in the listed names, in list order.
using Selection = std::vector<std::uint32_t>;

// Fills `chosen` with the names whose extension part equals the text after
// ASCII lower-casing both; it keeps its capacity from one keystroke to the next.
void SelectByExtension(NameList listed, std::string_view text, Selection& chosen);

// "该工作目录中含（*.<lower-cased text>）文件：<count> 个"
std::string CountLabelText(std::string_view text, std::int32_t count);
// "该工作目录中含（*.*）文件：<count> 个", the total after a folder listing.
std::string TotalLabelText(std::int32_t count);

// The start button is enabled exactly when a non-empty text chose a file.
bool MayStart(std::string_view text, std::int32_t count);

// What one change of the extension box comes to, for the window to apply.
struct ExtensionChoice {
  // The text after the length limit and the reserved check: the typed text,
  // or empty when either refused it.
  std::string text;
  // A refusal: the box must be emptied. Emptying it changes its text, so the
  // handling then runs once more, nested, for the empty text.
  bool empties_box = false;
  // The listed names whose extension part matches `text`, in list order.
  Selection chosen;
  std::string label;  // the count label's caption
  bool may_start = false;
  // The bar's new position, or none to leave the bar where it is.
  std::optional<std::int32_t> progress_position;
};

// The extension box's whole change handling as a value: the length limit,
// the reserved check (empty `reserved` disables it), the selection among the
// listed names, the count label, the start button and the bar. `reused` only
// lends its capacity to the result's selection, so that a keystroke over a
// large folder allocates nothing; its content is ignored.
ExtensionChoice ChooseByExtension(std::string_view typed, NameList listed,
                                  std::span<const std::string> reserved, Selection reused = {});

}  // namespace kestrova::engine
