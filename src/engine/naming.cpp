#include "engine/naming.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/ascii.h"

namespace kestrova::engine {

void AppendPadded(std::string& out, std::string_view number_text, std::string_view fill_text,
                  std::int32_t width) {
  if (width <= 0) return;
  const auto wanted = static_cast<std::size_t>(width);
  if (number_text.size() >= wanted) {
    out.append(number_text.substr(number_text.size() - wanted));
    return;
  }
  if (fill_text.size() == 1) {
    // The usual fill, "0": one append rather than a byte at a time.
    out.append(wanted - number_text.size(), fill_text.front());
  } else if (!fill_text.empty()) {
    // Only the tail of the repeated fill survives the cut, so it is built
    // alone rather than as width whole copies of the fill.
    const std::size_t fill_total = fill_text.size() * wanted;
    const std::size_t kept = std::min(wanted - number_text.size(), fill_total);
    out.reserve(out.size() + kept + number_text.size());
    for (std::size_t at = fill_total - kept; at < fill_total; ++at) {
      out.push_back(fill_text[at % fill_text.size()]);
    }
  }
  out.append(number_text);
}

std::string PadNumber(std::string_view number_text, std::string_view fill_text,
                      std::int32_t width) {
  std::string result;
  AppendPadded(result, number_text, fill_text, width);
  return result;
}

namespace {

// The decimal text of the number of the file at `index` into `digits`; the
// sum wraps modulo 2^32, as the 32-bit addition it stands for does.
std::string_view NumberText(std::array<char, 16>& digits, std::size_t index, std::int32_t start) {
  const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                                static_cast<std::uint32_t>(index));
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace

void AppendNewName(std::string& out, std::string_view identifier, std::size_t index,
                   std::int32_t start, std::int32_t width, bool in_front) {
  std::array<char, 16> digits{};
  const std::string_view number_text = NumberText(digits, index, start);

  if (in_front) out.append(identifier);
  AppendPadded(out, number_text, "0", width);
  if (!in_front) out.append(identifier);
}

namespace {

// The texts of numbers cut to the width that hold only digits, read as the
// integers they spell: a run of consecutive numbers gives an arc of
// consecutive values on a circle of 10^width of them.
struct Arc {
  std::int64_t first = 0;
  std::int64_t length = 0;
};

bool Overlap(const Arc& a, const Arc& b, std::int64_t circle) {
  const auto ahead = [circle](std::int64_t from, std::int64_t to) {
    return ((to - from) % circle + circle) % circle;
  };
  return ahead(a.first, b.first) < a.length || ahead(b.first, a.first) < b.length;
}

}  // namespace

bool NumbersRepeat(std::size_t count, std::int32_t start, std::int32_t width) {
  if (count < 2) return false;
  if (width <= 0) return true;
  constexpr std::int64_t kNumbers = std::int64_t{1} << 32;
  if (count > static_cast<std::uint64_t>(kNumbers)) return true;
  // From 11 digits on nothing is cut ("-2147483648" is the longest text), and
  // 10 is treated with the rest: there -1000000000 and 1000000000 meet.
  if (width > 10) return false;
  std::int64_t circle = 1;
  for (std::int32_t i = 0; i < width; ++i) circle *= 10;
  // A negative number keeps its "-" (and so its own text) while it fits the width.
  const std::int64_t keeps_sign = circle / 10;

  // The numbers as at most two runs of int32 values: the sum wraps past the largest.
  const std::int64_t first = start;
  const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  if (last <= INT32_MAX) {
    runs.emplace_back(first, last);
  } else {
    runs.emplace_back(first, INT32_MAX);
    runs.emplace_back(INT32_MIN, last - kNumbers);
  }
  std::vector<Arc> arcs;
  for (const auto& [from, to] : runs) {
    // Negative numbers too long for the width: their digits, cut; |n| runs downwards.
    if (from <= -keeps_sign) {
      const std::int64_t cut_to = std::min(to, -keeps_sign);
      arcs.push_back({(-cut_to) % circle, cut_to - from + 1});
    }
    if (to >= 0) {
      const std::int64_t positive_from = std::max<std::int64_t>(from, 0);
      arcs.push_back({positive_from % circle, to - positive_from + 1});
    }
  }
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (arcs[i].length > circle) return true;
    for (std::size_t j = i + 1; j < arcs.size(); ++j) {
      if (Overlap(arcs[i], arcs[j], circle)) return true;
    }
  }
  return false;
}

std::string ComposeNewName(std::string_view identifier, std::size_t index, std::int32_t start,
                           std::int32_t width, bool in_front) {
  std::string result;
  AppendNewName(result, identifier, index, start, width, in_front);
  return result;
}

NewFileNames::NewFileNames(std::string_view identifier, std::string_view extension,
                           std::int32_t start, std::int32_t width, bool in_front)
    : number_at_(in_front ? identifier.size() : 0),
      width_(static_cast<std::size_t>(std::max(width, 0))),
      start_(start) {
  // The "." is there even when the old name had none.
  name_.append(ComposeNewName(identifier, 0, start, width, in_front)).append(".").append(extension);
}

const std::string& NewFileNames::Of(std::size_t index) {
  if (width_ == 0) return name_;
  // The number padded with "0" to the width, or cut to its last digits.
  std::array<char, 16> digits{};
  const std::string_view number = NumberText(digits, index, start_);
  char* field = name_.data() + number_at_;
  if (number.size() >= width_) {
    std::memcpy(field, number.data() + number.size() - width_, width_);
  } else {
    std::memset(field, '0', width_ - number.size());
    std::memcpy(field + width_ - number.size(), number.data(), number.size());
  }
  return name_;
}

bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const std::string upper = AsciiUpper(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  // Windows keeps the superscript digits 1, 2 and 3 (UTF-8 here) for ports too.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace kestrova::engine
