#include "platform/collation_key.h"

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
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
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

// ASCII names, the common case, skip Qt.
bool IsAscii(const std::string& name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void AppendCodePoints(const std::string& name, std::string& keys) {
  if (!IsAscii(name)) {
    AppendFoldedCodePoints(
        QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size()))), keys);
    return;
  }
  for (const char c : name) keys.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  keys.push_back('\0');
}

// The name as the text shown for it: the file system's encoding decoded,
// what is not valid replaced.
void Decode(const std::string& name, std::u16string& text) {
  text.clear();
  if (IsAscii(name)) {
    text.assign(name.begin(), name.end());
    return;
  }
  const QString decoded =
      QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
  text.assign(reinterpret_cast<const char16_t*>(decoded.utf16()),
              reinterpret_cast<const char16_t*>(decoded.utf16()) + decoded.size());
}

}  // namespace

// The keys are made with ICU, as Qt's collator does on Linux, but straight
// into the caller's buffer.
struct CollationKeys::State {
  explicit State(const std::vector<std::string>& names)
      : collation(CollationOf(QLocale())), collator(collation->collator.get()) {
    if (collation->ascii_ranks && std::all_of(names.begin(), names.end(), IsAscii))
      ascii_ranks = &*collation->ascii_ranks;
  }

  std::shared_ptr<const LocaleCollation> collation;
  const UCollator* collator;
  // Set when every name is ASCII and the locale allows ranks for it.
  const AsciiRanks* ascii_ranks = nullptr;
  std::u16string text;  // the name being keyed, decoded
};

CollationKeys::CollationKeys(const std::vector<std::string>& names)
    : state_(std::make_unique<State>(names)) {}

CollationKeys::~CollationKeys() = default;

void CollationKeys::Append(const std::string& name, std::string& keys) {
  State& state = *state_;
  if (!state.collator) {
    AppendCodePoints(name, keys);
    return;
  }
  if (state.ascii_ranks) {
    for (const char c : name) {
      if (const std::uint8_t rank = (*state.ascii_ranks)[std::size_t(c)])
        keys.push_back(char(rank));
    }
    keys.push_back('\0');
    return;
  }
  Decode(name, state.text);
  const std::u16string& text = state.text;
  const std::size_t at = keys.size();
  // A key is seldom longer than this; when it is, ICU says how long.
  std::size_t room = 4 * text.size() + 16;
  for (;;) {
    keys.resize(at + room);
    const auto length = std::size_t(
        ucol_getSortKey(state.collator, text.data(), std::int32_t(text.size()),
                        reinterpret_cast<std::uint8_t*>(keys.data() + at), std::int32_t(room)));
    if (length <= room) {
      // The length counts the key's closing NUL.
      keys.resize(at + length);
      return;
    }
    room = length;
  }
}

}  // namespace kestrova::platform
