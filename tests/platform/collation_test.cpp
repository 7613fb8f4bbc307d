/*
 * Checks the order SortForDisplay gives, against fixed lists for several locales and against
 * QCollator for a large list. Each table row runs through two tests, one sorting the names as
 * listed and one sorting every permutation of them. The sort is passed no locale, so the tests
 * choose it through QLocale's process-wide default, which has to be set before the call and is put
 * back to the system's afterwards.
 */
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

namespace kestrova::platform {
namespace {

struct CollationRow {
  const char* name;
  const char* locale;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};
// GoogleTest finds this by the argument's type and shows the row's name in place of its contents.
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
  // next_permutation reaches every order only when it starts from the smallest one, and it
  // compares by bytes. Four names give 24 orders; the empty row still runs the body once.
  std::sort(names.begin(), names.end());
  do {
    std::vector<std::string> sorted = names;
    SortForDisplay(sorted);
    ASSERT_EQ(sorted, GetParam().expected);
  } while (std::next_permutation(names.begin(), names.end()));
}

// The lambda at the end makes each row's name part of a test name, so the names must be unique and
// plain letters or digits.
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
    [](const auto& info) { return std::string(info.param.name); });

// Enough names to be sorted in several slices and merged.
TEST(LargeCollationTest, KeepsEveryNameAndOrdersThemAll) {
  QLocale::setDefault(QLocale("en_US"));
  const std::vector<std::string> stems = {"b", "B", "a", "\xc3\xa9", "阿", "中", "Z", "_"};
  std::vector<std::string> names;
  for (int i = 0; i < 40000; ++i) {
    // 7919 shares no factor with 40000, so no number comes twice and all names differ: i = 1 gives
    // B7919.txt, i = 6 gives Z7514.txt.
    names.push_back(stems[i % stems.size()] + std::to_string((i * 7919) % 40000) + ".txt");
  }
  std::vector<std::string> sorted = names;

  SortForDisplay(sorted);

  QCollator collator{QLocale("en_US")};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const int order =
        collator.compare(QString::fromStdString(sorted[i - 1]), QString::fromStdString(sorted[i]));
    // Comparing neighbours is enough to prove the whole order. Names the collator finds equal must
    // be in byte order, and two identical neighbours would fail.
    ASSERT_TRUE(order < 0 || (order == 0 && sorted[i - 1] < sorted[i]))
        << sorted[i - 1] << " before " << sorted[i];
  }
  // The order check cannot see a name that was lost or doubled, so both lists are put in byte
  // order and compared whole.
  std::sort(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);
  QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace kestrova::platform
