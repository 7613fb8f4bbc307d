#include "platform/collation.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

struct CollationRow {
  const char* name;
  const char* locale;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};
void PrintTo(const CollationRow& row, std::ostream* out) {
  *out << row.name;
}

class CollationTest : public ::testing::TestWithParam<CollationRow> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(GetParam().locale)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(CollationTest, OrdersByTheLocaleIgnoringCase) {
  std::vector<std::string> names = GetParam().names;

  SortForDisplay(names);

  EXPECT_EQ(names, GetParam().expected);
}

// Whatever order the system lists names in, the display order is the same.
TEST_P(CollationTest, GivesOneOrderForEveryInputOrder) {
  std::vector<std::string> names = GetParam().expected;
  std::sort(names.begin(), names.end());
  do {
    std::vector<std::string> sorted = names;
    SortForDisplay(sorted);
    ASSERT_EQ(sorted, GetParam().expected);
  } while (std::next_permutation(names.begin(), names.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Collation, CollationTest,
    ::testing::ValuesIn(std::vector<CollationRow>{
        // Names equal but for case come in byte order, capitals first.
        {"CaseIgnored",
         "en_US",
         {"b.txt", "B.txt", "a.txt", "A.txt"},
         {"A.txt", "a.txt", "B.txt", "b.txt"}},
        {"CaseIgnoredInTheCLocale", "C", {"b", "B", "a", "A", "c"}, {"A", "a", "B", "b", "c"}},
        {"AccentNextToItsLetter",
         "en_US",
         {"z", "f", "\xc3\xa9", "e"},
         {"e", "\xc3\xa9", "f", "z"}},
        {"UmlautNextToItsLetter", "de_DE", {"b", "\xc3\xa4", "a"}, {"a", "\xc3\xa4", "b"}},
        // Chinese collation puts Han characters before Latin letters.
        {"HanziByPinyin",
         "zh_CN",
         {"中.txt", "b.txt", "阿.txt", "A.txt"},
         {"阿.txt", "中.txt", "A.txt", "b.txt"}},
        {"DigitsAsText", "en_US", {"9.txt", "10.txt", "1.txt"}, {"1.txt", "10.txt", "9.txt"}},
        // Bytes that are not UTF-8 decode alike, so their bytes decide.
        {"UndecodableByBytes",
         "zh_CN",
         {"\xff.txt", "a.txt", "\xfe.txt"},
         {"a.txt", "\xfe.txt", "\xff.txt"}},
        {"Empty", "en_US", {}, {}},
    }),
    RowName());

// Enough names to be sorted in several slices and merged.
TEST(LargeCollationTest, KeepsEveryNameAndOrdersThemAll) {
  QLocale::setDefault(QLocale("en_US"));
  const std::vector<std::string> stems = {"b", "B", "a", "\xc3\xa9", "阿", "中", "Z", "_"};
  std::vector<std::string> names;
  // Sorted in parts side by side, once a folder holds over 131,072 names.
  for (std::int64_t i = 0; i < 300000; ++i) {
    names.push_back(stems[std::size_t(i) % stems.size()] + std::to_string((i * 7919) % 300000) +
                    ".txt");
  }
  std::vector<std::string> sorted = names;

  SortForDisplay(sorted);

  QCollator collator{QLocale("en_US")};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const int order =
        collator.compare(QString::fromStdString(sorted[i - 1]), QString::fromStdString(sorted[i]));
    ASSERT_TRUE(order < 0 || (order == 0 && sorted[i - 1] < sorted[i]))
        << sorted[i - 1] << " before " << sorted[i];
  }
  std::sort(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);
  QLocale::setDefault(QLocale::system());
}

// The display sort as it was made with one QCollatorSortKey per name: the
// order the contiguous keys must give exactly.
std::vector<std::string> SortedWithQtKeys(std::vector<std::string> names) {
  const QLocale locale;
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const bool fold = locale.language() == QLocale::C;
  std::vector<QCollatorSortKey> keys;
  for (const std::string& name : names) {
    QString text = QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
    if (fold) text = text.toCaseFolded();
    keys.push_back(collator.sortKey(text));
  }
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int by_key = keys[a].compare(keys[b]);
    return by_key != 0 ? by_key < 0 : names[a] < names[b];
  });
  std::vector<std::string> sorted;
  for (const std::size_t index : order) sorted.push_back(names[index]);
  return sorted;
}

// Names from pieces that collations treat differently: letter case, accents
// composed and not, punctuation and spaces, digits, Han and kana, full-width
// forms, letters outside the basic plane, ligatures, and bytes that are not UTF-8.
std::vector<std::string> VariedNames() {
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "Z",
                                           "z",
                                           "e",
                                           "\xc3\xa9",
                                           "\xc3\x89",
                                           "e\xcc\x81",
                                           "\xc3\x9f",
                                           "ss",
                                           "\xc3\xa4",
                                           "\xc3\xa5",
                                           "o",
                                           "\xc3\xb6",
                                           "i",
                                           "I",
                                           "\xc4\xb1",
                                           "\xc4\xb0",
                                           "\xcf\x83",
                                           "\xcf\x82",
                                           "\xef\xac\x81",
                                           "fi",
                                           "0",
                                           "1",
                                           "9",
                                           "10",
                                           " ",
                                           "-",
                                           "_",
                                           ".",
                                           "~",
                                           "(",
                                           "'",
                                           "中",
                                           "阿",
                                           "文",
                                           "あ",
                                           "ア",
                                           "\xef\xbc\xa1",
                                           "\xf0\x9f\x98\x80",
                                           "\xf0\x90\x90\x80",
                                           "\xff",
                                           "\xfe",
                                           "\xc3",
                                           "IMG_",
                                           "txt",
                                           "TXT"};
  std::mt19937 random(20240613);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    const int parts = 1 + int(random() % 5);
    for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
    if (random() % 3 == 0) name += random() % 2 ? ".txt" : ".TXT";
    names.push_back(name);
  }
  // Names equal once case is ignored, and exact duplicates of such pairs' bytes apart.
  for (const char* pair : {"A.txt", "a.txt", "\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"})
    names.push_back(pair);
  return names;
}

// Folders whose names are all ASCII, the common case for large ones, sort by
// the ranks of their characters where the locale tailors no ASCII; sequences
// that some locales do tailor are among the pieces.
std::vector<std::string> AsciiNames() {
  const std::vector<std::string> pieces = {
      "a",  "A", "aa", "AA", "b", "c",    "ch",   "CH", "cs",   "dz",   "ll",  "ij", "ss",
      "th", "v", "w",  "z",  "Z", "0",    "1",    "9",  "10",   " ",    "-",   "_",  ".",
      "~",  "(", "'",  "!",  "@", "\x01", "\x1f", "\t", "\x7f", "IMG_", "jpg", "JPG"};
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    const int parts = 1 + int(random() % 5);
    for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
    names.push_back(name);
  }
  return names;
}

class CollationAgreementTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(GetParam())); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

void ExpectTheOrderOfOneQtKeyPerName(std::vector<std::string> names) {
  const std::vector<std::string> expected = SortedWithQtKeys(names);
  SortForDisplay(names);
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(names[i], expected[i]) << "first difference at " << i;
}

TEST_P(CollationAgreementTest, GivesTheOrderOfOneQtKeyPerName) {
  ExpectTheOrderOfOneQtKeyPerName(VariedNames());
}

TEST_P(CollationAgreementTest, GivesTheOrderOfOneQtKeyPerAsciiName) {
  ExpectTheOrderOfOneQtKeyPerName(AsciiNames());
}

// A listing already in display order, in its reverse (as tmpfs lists a
// folder after a run), or out of order only at its very end, where a pass
// that trusts the order it has seen so far would stop.
TEST_P(CollationAgreementTest, GivesTheSameOrderForAListingInOrderOrReversed) {
  for (const std::vector<std::string>& names : {VariedNames(), AsciiNames()}) {
    const std::vector<std::string> expected = SortedWithQtKeys(names);
    std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    std::vector<std::string> last_two_swapped = expected;
    std::swap(last_two_swapped[last_two_swapped.size() - 2], last_two_swapped.back());
    std::vector<std::string> reversed_but_the_first = reversed;
    std::swap(reversed_but_the_first[0], reversed_but_the_first[1]);
    for (std::vector<std::string> listed :
         {expected, reversed, last_two_swapped, reversed_but_the_first}) {
      SortForDisplay(listed);
      ASSERT_EQ(listed, expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationAgreementTest,
                         ::testing::Values("C", "en_US", "zh_CN", "zh_TW", "de_DE", "sv_SE",
                                           "tr_TR", "ja_JP", "fr_CA", "da_DK", "cs_CZ", "hu_HU",
                                           "es_ES", "lt_LT", "cy_GB", "ru_RU"),
                         RowName());

}  // namespace
}  // namespace kestrova::platform
