#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace kestrova::platform {
namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The collator Qt's QCollator makes for the locale with letter case ignored
// (ICU in Debian's Qt): normalisation on, case and nothing finer ignored,
// digits one by one, punctuation counted. None for the C locale, where Qt
// compares code points.
Collator OpenCollator(const QLocale& locale) {
  if (locale.language() == QLocale::C) return nullptr;
  const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open(name.constData(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  return U_FAILURE(status) ? nullptr : std::move(collator);
}

using AsciiRanks = std::array<std::uint8_t, 128>;

// For a locale whose collation tailors no ASCII character, each ASCII
// character has one collation element or none, and only its primary weight
// counts when case is ignored; so pure ASCII names order as the strings of
// their characters' ranks. The ranks (0 for an ignorable character), or none
// when the locale tailors ASCII (Danish "aa", Czech "ch", ...). A tailored
// sequence that holds a character beyond ASCII (Chinese "A" with a combining
// tone mark) never occurs in an ASCII name.
std::optional<AsciiRanks> RanksOfAscii(const UCollator* collator) {
  UErrorCode status = U_ZERO_ERROR;
  USet* tailored = ucol_getTailoredSet(collator, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Tailored characters come as ranges, tailored sequences as strings.
  bool touches_ascii = false;
  for (std::int32_t i = 0; i < uset_getItemCount(tailored) && !touches_ascii; ++i) {
    UChar32 start = 0, end = 0;
    std::array<UChar, 64> text{};
    const std::int32_t length =
        uset_getItem(tailored, i, &start, &end, text.data(), std::int32_t(text.size()), &status);
    if (U_FAILURE(status))
      touches_ascii = true;
    else if (length == 0)
      touches_ascii = start < 0x80;
    else
      touches_ascii =
          length > std::int32_t(text.size()) ||
          std::all_of(text.begin(), text.begin() + length, [](UChar c) { return c < 0x80; });
  }
  uset_close(tailored);
  if (touches_ascii) return std::nullopt;

  std::array<char16_t, 127> chars{};
  std::iota(chars.begin(), chars.end(), char16_t{1});
  const auto order = [collator](char16_t a, char16_t b) {
    return ucol_strcoll(collator, &a, 1, &b, 1);
  };
  std::stable_sort(chars.begin(), chars.end(),
                   [&](char16_t a, char16_t b) { return order(a, b) == UCOL_LESS; });
  AsciiRanks ranks{};
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char16_t c = chars[i];
    if (ucol_strcoll(collator, &c, 1, nullptr, 0) == UCOL_EQUAL) continue;  // ignorable
    if (rank == 0 || order(chars[i - 1], c) != UCOL_EQUAL) ++rank;
    ranks[c] = rank;
  }
  return ranks;
}

// A locale's collator and the ranks of its ASCII characters, if it allows
// them. Made once for the locale in use: opening a collator and reading what
// it tailors takes milliseconds, at every reading of a folder however small.
struct LocaleCollation {
  QString locale;
  Collator collator;  // none for the C locale
  std::optional<AsciiRanks> ascii_ranks;
};

std::shared_ptr<const LocaleCollation> CollationOf(const QLocale& locale) {
  static std::mutex guard;
  static std::shared_ptr<const LocaleCollation> last;
  const QString name = locale.language() == QLocale::C ? QStringLiteral("C") : locale.bcp47Name();
  const std::lock_guard lock(guard);
  if (!last || last->locale != name) {
    auto made = std::make_shared<LocaleCollation>();
    made->locale = name;
    made->collator = OpenCollator(locale);
    if (made->collator) made->ascii_ranks = RanksOfAscii(made->collator.get());
    last = std::move(made);
  }
  return last;
}

// Makes the sort key of a name, ending in a NUL (a key holds no other): the
// same key whether it is kept with every other name's or made on its own.
class KeyMaker {
 public:
  KeyMaker(const std::vector<std::string>& names, const QLocale& locale)
      : collation_(CollationOf(locale)), collator_(collation_->collator.get()) {
    if (collation_->ascii_ranks && std::all_of(names.begin(), names.end(), IsAscii))
      ascii_ranks_ = &*collation_->ascii_ranks;
  }

  void Append(const std::string& name, std::string& keys) {
    if (!collator_) {
      AppendCodePoints(name, keys);
      return;
    }
    if (ascii_ranks_) {
      for (const char c : name) {
        if (const std::uint8_t rank = (*ascii_ranks_)[std::size_t(c)]) keys.push_back(char(rank));
      }
      keys.push_back('\0');
      return;
    }
    Decode(name);
    const std::size_t at = keys.size();
    // A key is seldom longer than this; when it is, ICU says how long.
    std::size_t room = 4 * text_.size() + 16;
    for (;;) {
      keys.resize(at + room);
      const auto length = std::size_t(
          ucol_getSortKey(collator_, text_.data(), std::int32_t(text_.size()),
                          reinterpret_cast<std::uint8_t*>(keys.data() + at), std::int32_t(room)));
      if (length <= room) {
        // The length counts the key's closing NUL.
        keys.resize(at + length);
        return;
      }
      room = length;
    }
  }

 private:
  // Qt's collator ignores the case setting in the C locale, so the case is
  // folded here and the code points compared, which UTF-8's byte order does.
  static void AppendCodePoints(const std::string& name, std::string& keys) {
    if (IsAscii(name)) {
      for (const char c : name) keys.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    } else {
      const QByteArray folded =
          QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())))
              .toCaseFolded()
              .toUtf8();
      keys.append(folded.constData(), std::size_t(folded.size()));
    }
    keys.push_back('\0');
  }

  static bool IsAscii(const std::string& name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }

  // The name as the text shown for it: the file system's encoding decoded,
  // what is not valid replaced. ASCII names, the common case, skip Qt.
  void Decode(const std::string& name) {
    text_.clear();
    if (IsAscii(name)) {
      text_.assign(name.begin(), name.end());
      return;
    }
    const QString decoded =
        QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
    text_.assign(reinterpret_cast<const char16_t*>(decoded.utf16()),
                 reinterpret_cast<const char16_t*>(decoded.utf16()) + decoded.size());
  }

  std::shared_ptr<const LocaleCollation> collation_;
  const UCollator* collator_;
  // Set when every name is ASCII and the locale allows ranks for it.
  const AsciiRanks* ascii_ranks_ = nullptr;
  std::u16string text_;
};

// Names that collate equal come in byte order, so the order is total.
bool ComesBefore(const char* key_a, const std::string& a, const char* key_b, const std::string& b) {
  const int by_key = std::strcmp(key_a, key_b);
  return by_key != 0 ? by_key < 0 : a < b;
}

// The sort keys of all names, in blocks that never move once written: a
// million names cost a few allocations rather than one key object each, and
// their keys are never copied to make room, nor held twice meanwhile.
class SortKeys {
 public:
  SortKeys(const std::vector<std::string>& names, KeyMaker& maker) {
    keys_.reserve(names.size());
    std::string key;
    for (const std::string& name : names) {
      key.clear();
      maker.Append(name, key);
      keys_.push_back(Store(key));
    }
  }

  const char* key(std::size_t index) const { return keys_[index]; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  const char* Store(const std::string& key) {
    if (room_ - used_ < key.size()) {
      room_ = std::max(kBlock, key.size());
      blocks_.push_back(std::make_unique<char[]>(room_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, key.data(), key.size());
    used_ += key.size();
    return at;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t room_ = 0;  // of the last block
  std::size_t used_ = 0;
  std::vector<const char*> keys_;
};

enum class Direction { InOrder, Reversed, Neither };

// Whether the names are in display order already, or in the reverse of it:
// a folder read again after a run often lists them so (tmpfs lists the
// names last given first). One pass, each name's key made once and only the
// last one kept, so a folder of a million names in order costs no keys'
// room; any other order ends the pass at the first pair that tells.
Direction DirectionOf(const std::vector<std::string>& names, KeyMaker& maker) {
  std::string previous, current;
  maker.Append(names[0], previous);
  bool in_order = true, reversed = true;
  for (std::size_t i = 1; i < names.size(); ++i) {
    current.clear();
    maker.Append(names[i], current);
    const bool before = ComesBefore(previous.c_str(), names[i - 1], current.c_str(), names[i]);
    in_order = in_order && before;
    reversed = reversed && !before;
    if (!in_order && !reversed) return Direction::Neither;
    previous.swap(current);
  }
  return in_order ? Direction::InOrder : Direction::Reversed;
}

// Puts names[order[i]] at i for every i, moving each name once.
void Permute(std::vector<std::string>& names, std::vector<std::uint32_t>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    std::string held = std::move(names[i]);
    std::size_t at = i;
    for (;;) {
      const std::size_t from = order[at];
      order[at] = std::uint32_t(at);  // placed
      if (from == i) {
        names[at] = std::move(held);
        break;
      }
      names[at] = std::move(names[from]);
      at = from;
    }
  }
}

// A folder of a million names is shown only once they are sorted: the parts
// of a large order are sorted side by side, on up to four cores, then merged.
// The comparison only reads, so the parts share it. The order is the one a
// single sort gives, since the comparison is a total order.
template <typename Less>
void SortInParts(std::vector<std::uint32_t>& order, const Less& less) {
  constexpr std::size_t kSmallestPart = 1 << 16;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min<std::size_t>({4, cores, order.size() / kSmallestPart});
  if (parts < 2) {
    std::sort(order.begin(), order.end(), less);
    return;
  }
  std::vector<std::size_t> bounds;
  for (std::size_t p = 0; p <= parts; ++p) bounds.push_back(order.size() * p / parts);
  {
    std::vector<std::jthread> sorters;
    for (std::size_t p = 1; p < parts; ++p) {
      sorters.emplace_back([&, p] {
        std::sort(order.begin() + std::ptrdiff_t(bounds[p]),
                  order.begin() + std::ptrdiff_t(bounds[p + 1]), less);
      });
    }
    std::sort(order.begin(), order.begin() + std::ptrdiff_t(bounds[1]), less);
  }
  for (std::size_t p = 2; p <= parts; ++p) {
    std::inplace_merge(order.begin(), order.begin() + std::ptrdiff_t(bounds[p - 1]),
                       order.begin() + std::ptrdiff_t(bounds[p]), less);
  }
}

}  // namespace

void SortForDisplay(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  KeyMaker maker(names, QLocale());
  switch (DirectionOf(names, maker)) {
    case Direction::InOrder:
      return;
    case Direction::Reversed:
      std::reverse(names.begin(), names.end());
      return;
    case Direction::Neither:
      break;
  }
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  {
    // Making a collation key is the costly part of the sort, so each name's
    // key is made once; the keys are freed as soon as the order is known.
    const SortKeys keys(names, maker);
    SortInParts(order, [&](std::uint32_t a, std::uint32_t b) {
      return ComesBefore(keys.key(a), names[a], keys.key(b), names[b]);
    });
  }
  Permute(names, order);
}

}  // namespace kestrova::platform
