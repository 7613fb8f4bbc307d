/*
 * Works out in memory what a whole rename run would do, without touching a disk. PredictRun parses
 * the width and start texts with ParseInt, builds each new name through NewBase and Pad, and goes
 * through the refusals in a fixed order before it simulates any rename. The first refusal that
 * applies ends the prediction with the folder's names unchanged. Select and SettledExtensionText
 * stand apart from that path and cover how files are chosen and what extension text remains. No
 * function keeps state between calls.
 */
#include "reference_model.h"

#include <limits>

namespace kestrova::model {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::int32_t kWidthLimit = 255;
// Compared with text that Upper has already changed, so entries here must be in capitals to match.
const char* const kReserved[] = {"EXE", "COM", "SYS", "DLL", "OCX",
                                 "INI", "DRV", "SRG", "VXD", "DEP"};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight significant digits fill 32 bits and leading zeros are not counted, so "0000000001" passes
// but "123456789" does not. The bits are then read as signed: "FFFFFFFF" gives -1.
std::optional<std::int32_t> ParseHexDigits(const std::string& digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t significant = 0;
  for (char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    if (significant > 0 || v != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(v);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long digit string from overflowing the 64-bit value; the exact range
    // is checked after the sign is applied, so "-2147483648" is accepted and "2147483648" is not.
    if (value > std::int64_t{1} << 32) return std::nullopt;  // far past either end
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Changes ASCII letters only, whatever the locale; bytes of accented or other non-ASCII letters
// pass through as they are.
std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Leading spaces are skipped, but trailing ones make the text invalid. A sign is accepted only in
// decimal text, so "-$10" is no integer.
std::optional<std::int32_t> ParseInt(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::string rest = text.substr(first);
  for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
    const std::string p = prefix;
    if (rest.compare(0, p.size(), p) == 0) {
      // "0x" is tried first: "0" alone or "0" and decimal digits is decimal.
      return ParseHexDigits(rest.substr(p.size()));
    }
  }
  return ParseDecimal(rest);
}

// Keeps the last `width` characters, so a long number loses its leading digits: with "0" and width
// 3, "7" becomes "007" and "1234" becomes "234". A minus sign counts as a character: "-5" becomes
// "0-5".
std::string Pad(const std::string& number, const std::string& fill, std::int64_t width) {
  if (width <= 0) return {};
  std::string all;
  for (std::int64_t i = 0; i < width; ++i) all += fill;
  all += number;
  const auto keep = static_cast<std::size_t>(width);
  return all.size() <= keep ? all : all.substr(all.size() - keep);
}

std::string NewBase(const std::string& identifier, std::uint64_t index, std::int32_t start,
                    std::int32_t width, bool in_front) {
  // Adding unsigned makes the count wrap instead of overflowing: start 2147483647 with index 1
  // gives -2147483648.
  const auto sum = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) + index);
  const std::string number = std::to_string(static_cast<std::int32_t>(sum));
  const std::string padded = Pad(number, "0", width);
  return in_front ? identifier + padded : padded + identifier;
}

// Cuts at the first dot, so "a.tar.gz" yields "tar.gz". A name without a dot is returned whole,
// which lets Select choose a file named "txt" for the text "txt".
std::string ExtensionPartOf(const std::string& name) {
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::vector<std::string> Select(const std::vector<std::string>& listed, const std::string& text) {
  std::vector<std::string> chosen;
  for (const std::string& name : listed) {
    if (Lower(ExtensionPartOf(name)) == Lower(text)) chosen.push_back(name);
  }
  return chosen;
}

std::string SettledExtensionText(const std::string& typed) {
  if (typed.size() > 4) return {};
  for (const char* reserved : kReserved) {
    if (Upper(typed) == reserved) return {};
  }
  return typed;
}

Prediction PredictRun(const std::set<std::string>& entries,
                      const std::vector<std::string>& selected, const Settings& settings) {
  Prediction p;
  for (const std::string& name : entries) p.names_after[name] = name;
  const auto n = static_cast<std::int32_t>(selected.size());
  // Set-up leaves the bar full; every later step starts it over or moves it on.
  std::int32_t position = 2 * n;
  p.progress_position = position;
  // Counts from 0 to 2n and then wraps. With three files it starts at 6, the conflict checks move
  // it to 0, 1, 2 and the renames to 3, 4, 5.
  auto step = [&] { position = position + 1 > 2 * n ? 0 : position + 1; };

  // Width is parsed before start, so when both are bad the width text is the one reported.
  const auto width = ParseInt(settings.width_text);
  if (!width) {
    p.kind = Kind::BadInteger;
    p.bad_text = settings.width_text;
    return p;
  }
  const auto start = ParseInt(settings.start_text);
  if (!start) {
    p.kind = Kind::BadInteger;
    p.bad_text = settings.start_text;
    return p;
  }
  // Zero and negative widths pass and give an empty number, so two or more files then end in
  // NamesRepeat or an earlier refusal.
  if (*width > kWidthLimit) {
    p.kind = Kind::WidthRefused;
    return p;
  }
  if (settings.identifier.find('/') != std::string::npos ||
      settings.identifier.find('\0') != std::string::npos) {
    p.kind = Kind::IdentifierRefused;
    return p;
  }

  auto new_name = [&](std::size_t i) {
    return NewBase(settings.identifier, i, *start, *width, settings.in_front) + "." +
           settings.extension;
  };
  // A name beginning with "." is hidden, so a renamed file would seem gone.
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (new_name(i)[0] == '.') {
      p.kind = Kind::HiddenNameRefused;
      return p;
    }
  }
  // A name longer than the system takes would fail for every file.
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (new_name(i).size() > kNameMax) {
      p.kind = Kind::NameTooLongRefused;
      return p;
    }
  }
  // Two files given one name (letter case aside) would leave the run half done.
  std::set<std::string> new_names;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (!new_names.insert(Upper(new_name(i))).second) {
      p.kind = Kind::NamesRepeat;
      return p;
    }
  }
  for (std::size_t i = 0; i < selected.size(); ++i) {
    step();
    // Compares a file only with its own new name. A new name held by another entry is left to the
    // rename loop, where it becomes TargetExists.
    if (Upper(selected[i]) == Upper(new_name(i))) {
      p.kind = Kind::Conflict;
      p.conflict_index = i;
      p.progress_position = position;
      return p;
    }
  }

  for (std::size_t i = 0; i < selected.size(); ++i) {
    step();
    const std::string target = new_name(i);
    // The system looks the old name up before the new one.
    if (p.names_after.count(selected[i]) == 0) {
      p.failures.emplace_back(i, Failure::NotFound);
    } else if (target.size() > kNameMax) {
      p.failures.emplace_back(i, Failure::NameTooLong);
    } else if (target == "." || target == ".." || p.names_after.count(target) > 0) {
      p.failures.emplace_back(i, Failure::TargetExists);
    } else {
      // Carries the original name over before the old key is erased. The freed name is then
      // available to later renames, while a file selected twice is NotFound the second time.
      p.names_after[target] = p.names_after[selected[i]];
      p.names_after.erase(selected[i]);
    }
  }
  p.progress_position = position;
  return p;
}

}  // namespace kestrova::model
