#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::engine {

// fill_text repeated width times, then number_text; of that, the last width
// bytes (the whole text when it is shorter). Empty for a width of 0 or less.
std::string PadNumber(std::string_view number_text, std::string_view fill_text, std::int32_t width);
// PadNumber appended to `out`.
void AppendPadded(std::string& out, std::string_view number_text, std::string_view fill_text,
                  std::int32_t width);

// The new base name (no extension) of the file at a 0-based index: the
// decimal text of start + index, taken modulo 2^32 as a signed 32-bit value,
// padded with "0" to width, with the identifier before it (in_front) or
// after it.
std::string ComposeNewName(std::string_view identifier, std::size_t index, std::int32_t start,
                           std::int32_t width, bool in_front);

// Whether two of the files at indices 0 to count - 1 would get the same
// number text: the numbers are cut to the width, so they repeat once they
// outgrow it (and a width of 0 or less gives every file the empty text).
// Worked out from the range of numbers, without composing any.
bool NumbersRepeat(std::size_t count, std::int32_t start, std::int32_t width);

// ComposeNewName appended to `out`.
void AppendNewName(std::string& out, std::string_view identifier, std::size_t index,
                   std::int32_t start, std::int32_t width, bool in_front);

// The new file names of one run (new base + "." + extension), composed in
// one buffer kept across files. Every name of a run has the same length and
// differs only in its number, so each name writes that number over the last
// one's: a run over a million files composes names at a fraction of what
// appending each name whole costs.
class NewFileNames {
 public:
  NewFileNames(std::string_view identifier, std::string_view extension, std::int32_t start,
               std::int32_t width, bool in_front);
  // The name of the file at a 0-based index, valid until the next call.
  const std::string& Of(std::size_t index);
  std::size_t Length() const { return name_.size(); }

 private:
  std::string name_;
  std::size_t number_at_;
  std::size_t width_;
  std::int32_t start_;
};

// Whether a file name names a device on Windows: CON, PRN, AUX, NUL, COM1 to
// COM9 or LPT1 to LPT9 (and COM or LPT with a superscript 1, 2 or 3), ASCII case ignored, alone or
// before a "." (spaces between the two are ignored too, as Windows ignores them).
bool IsDeviceName(std::string_view name);

}  // namespace kestrova::engine
