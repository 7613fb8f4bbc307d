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

// The names of one reading of the file list, in display order, with where
// each one's extension part begins, found once when the list was read.
struct NameList {
  std::span<const std::string> names;
  std::span<const std::uint32_t> extension_starts;  // one per name
};

// The chosen names: their indices in the listed names, in list order.
using Selection = std::vector<std::uint32_t>;

// Fills `chosen` with the names whose extension part equals the text after
// ASCII lower-casing both; it keeps its capacity from one keystroke to the next.
void SelectByExtension(NameList listed, std::string_view text, Selection& chosen);

// The same over bare names, the chosen names copied.
std::vector<std::string> SelectByExtension(std::span<const std::string> names,
                                           std::string_view text);

// "该工作目录中含（*.<lower-cased text>）文件：<count> 个"
std::string CountLabelText(std::string_view text, std::int32_t count);
// "该工作目录中含（*.*）文件：<count> 个", the total after a folder listing.
std::string TotalLabelText(std::int32_t count);

// The start button is enabled exactly when a non-empty text chose a file.
bool MayStart(std::string_view text, std::int32_t count);

// What the extension box's change handling reads and drives in its window.
// Text() is read afresh at every step, and SetText() of a different text runs
// the handling again, nested, before it returns.
class ExtensionWindow {
 public:
  virtual ~ExtensionWindow() = default;
  virtual std::string Text() = 0;
  virtual void SetText(std::string_view text) = 0;
  // The file list's names in display order; the first request makes the list
  // read its folder.
  virtual NameList ListedNames() = 0;
  virtual void SetCountLabel(std::string_view text) = 0;
  virtual void SetStartEnabled(bool enabled) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
};

// The whole change handling of the extension box: the length limit, the
// reserved check, the selection into `selected` (indices into the listed
// names), the count label, the start button and the bar's position. Empty
// `reserved` disables the check.
void HandleExtensionChange(ExtensionWindow& window, std::span<const std::string> reserved,
                           Selection& selected);

}  // namespace kestrova::engine
