// The display order on Windows: the system's collation for the locale with
// letter case ignored, as CompareStringEx compares, and the bytes after it.
#include "platform/collation.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <QLocale>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

// Names from pieces the collation treats differently: case, accents, digits,
// punctuation, Han, a letter outside the basic plane.
std::vector<std::string> VariedNames() {
  const std::vector<std::string> pieces = {
      "a", "A", "b", "Z", "z",  "\xc3\xa9", "\xc3\x89", "0",    "1",   "9",   "10",
      " ", "-", "_", ".", "中", "阿",       "文",       "IMG_", "txt", "TXT", "\xf0\x9f\x98\x80"};
  std::mt19937 random(20240613);
  // A folder holds each name once.
  std::set<std::string> names;
  for (int i = 0; i < 1500; ++i) {
    std::string name;
    const int parts = 1 + int(random() % 4);
    for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
    names.insert(name);
  }
  // Names equal once case is ignored: their bytes decide.
  for (const char* name : {"A.txt", "a.txt", "\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"})
    names.insert(name);
  // In an order of their own, not the bytes'.
  std::vector<std::string> listed(names.begin(), names.end());
  std::shuffle(listed.begin(), listed.end(), random);
  return listed;
}

class CollationAgreementTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(GetParam())); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(CollationAgreementTest, OrdersAsCompareStringExWithTheBytesAfter) {
  std::vector<std::string> names = VariedNames();
  SortForDisplay(names);
  const std::wstring locale = QLocale().bcp47Name().toStdWString();
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::wstring a = win32::Wide(names[i - 1]);
    const std::wstring b = win32::Wide(names[i]);
    const int order = CompareStringEx(locale.c_str(), NORM_IGNORECASE, a.c_str(), int(a.size()),
                                      b.c_str(), int(b.size()), nullptr, nullptr, 0);
    ASSERT_TRUE(order == CSTR_LESS_THAN || (order == CSTR_EQUAL && names[i - 1] < names[i]))
        << names[i - 1] << " before " << names[i] << " at " << i;
  }
}

TEST_P(CollationAgreementTest, GivesOneOrderForAListingInOrderOrReversed) {
  std::vector<std::string> expected = VariedNames();
  SortForDisplay(expected);
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  SortForDisplay(reversed);
  EXPECT_EQ(reversed, expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationAgreementTest,
                         ::testing::Values("en_US", "zh_CN", "de_DE", "sv_SE"), RowName());

}  // namespace
}  // namespace kestrova::platform
