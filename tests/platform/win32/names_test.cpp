#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "platform/name_text.h"
#include "platform/win32/wide.h"
#include "support/row_name.h"

namespace kestrova::platform {
namespace {

using kestrova::testing::RowName;

using win32::Narrow;
using win32::Wide;

struct NameCase {
  const char* label;
  std::wstring wide;
  std::string utf8;
};

class WideNamesTest : public ::testing::TestWithParam<NameCase> {};

// Every name Windows allows comes back as it went, surrogates without a
// partner included, so a name that is no valid UTF-16 still renames.
TEST_P(WideNamesTest, CrossTheEdgeBothWaysUnchanged) {
  const NameCase& name = GetParam();
  EXPECT_EQ(Narrow(name.wide), name.utf8);
  EXPECT_EQ(Wide(name.utf8), name.wide);
  EXPECT_EQ(Wide(Narrow(name.wide)), name.wide);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WideNamesTest,
    ::testing::Values(NameCase{"ascii", L"a-000.txt", "a-000.txt"},
                      NameCase{"chinese", L"\u7167\u7247.txt", "\xE7\x85\xA7\xE7\x89\x87.txt"},
                      NameCase{"emoji", L"\U0001F600.txt", "\xF0\x9F\x98\x80.txt"},
                      NameCase{"lone_high_surrogate",
                               std::wstring(L"a") + wchar_t(0xD83D) + L".txt", "a\xED\xA0\xBD.txt"},
                      NameCase{"lone_low_surrogate", std::wstring(1, wchar_t(0xDE00)),
                               "\xED\xB8\x80"},
                      NameCase{"empty", L"", ""}),
    RowName());

// Bytes that begin no UTF-8 sequence cannot come from the system; they stand
// for the replacement character rather than vanish.
TEST(WideNamesTest, ABrokenSequenceBecomesTheReplacementCharacter) {
  EXPECT_EQ(Wide("a\xFF"
                 "b"),
            std::wstring(L"a\uFFFDb"));
  EXPECT_EQ(Wide("\xE7\x85"), std::wstring(L"\uFFFD\uFFFD"));
}

// On Windows the program's bytes are UTF-8, whatever the code page.
TEST(NameTextTest, ShownTextIsUtf8) {
  const std::string name = "\xE7\x85\xA7\xE7\x89\x87-\xF0\x9F\x98\x80.txt";
  EXPECT_EQ(NameToText(name), QString::fromUtf8(name.c_str()));
  EXPECT_EQ(TextToName(QString::fromUtf8(name.c_str())), name);
}

}  // namespace
}  // namespace kestrova::platform
