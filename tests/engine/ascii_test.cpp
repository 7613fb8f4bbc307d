/*
 * Tables of byte strings pin down the engine's case folding and its comparison that ignores letter
 * case. Folding goes by single bytes, whatever the encoding: a GBK second byte that equals an
 * ASCII letter changes like that letter, while UTF-8 text outside ASCII stays as it is. The
 * comparison must agree with the folding, so its table has GBK rows too, and pairs of bytes that
 * are 32 apart without being letters.
 */
#include "engine/ascii.h"

#include <gtest/gtest.h>

#include "support/row_name.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

struct FoldCase {
  const char* name;
  // A std::string rather than a C string, so that a NUL counts as data: the row with a NUL in the
  // middle passes its length, 3, since a bare literal would end after the first letter.
  std::string text;
  std::string upper;
  std::string lower;
};

class AsciiFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AsciiFoldTest, FoldsOnlyAsciiLettersByteByByte) {
  EXPECT_EQ(AsciiUpper(GetParam().text), GetParam().upper);
  EXPECT_EQ(AsciiLower(GetParam().text), GetParam().lower);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, AsciiFoldTest,
    ::testing::ValuesIn(std::vector<FoldCase>{
        {"Empty", "", "", ""},
        {"MixedLetters", "aBc.TxT", "ABC.TXT", "abc.txt"},
        {"DigitsAndPunctuation", "a-0_9@[`{", "A-0_9@[`{", "a-0_9@[`{"},
        // GBK second bytes in 0x41..0x5A and 0x61..0x7A fold like letters.
        {"GbkTrailByteFolds", "\x81\x61\x81\x41", "\x81\x41\x81\x41", "\x81\x61\x81\x61"},
        // GB2312 characters lie from 0xA1 up in both bytes and never change.
        {"Gb2312Unchanged", "\xB0\xA1\xD6\xD0", "\xB0\xA1\xD6\xD0", "\xB0\xA1\xD6\xD0"},
        {"Utf8Unchanged", "中文ä", "中文ä", "中文ä"},
        {"NonAsciiLatinUnchanged", "\xC0\xE0", "\xC0\xE0", "\xC0\xE0"},
        {"EmbeddedNul", std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
    }),
    RowName());

struct EqualsCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

class EqualsIgnoringAsciiCaseTest : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(EqualsIgnoringAsciiCaseTest, ComparesFoldedBytes) {
  EXPECT_EQ(EqualsIgnoringAsciiCase(GetParam().a, GetParam().b), GetParam().equal);
  // The swapped call puts the shorter string of "abc" and "ab" first, where a loop over the first
  // string's length alone would find no difference.
  EXPECT_EQ(EqualsIgnoringAsciiCase(GetParam().b, GetParam().a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Pairs, EqualsIgnoringAsciiCaseTest,
                         ::testing::ValuesIn(std::vector<EqualsCase>{
                             {"BothEmpty", "", "", true},
                             {"LetterCase", "/w/A-000.TXT", "/w/a-000.txt", true},
                             {"DifferentLength", "a.txt", "a.txt ", false},
                             {"PrefixOnly", "abc", "ab", false},
                             {"DifferentLetter", "a.txt", "b.txt", false},
                             // '@' and '`' are 32 apart like 'A' and 'a' but are not letters.
                             {"NotLettersThirtyTwoApart", "@", "`", false},
                             {"GbkTrailBytes", "\x81\x41", "\x81\x61", true},
                             {"HighBytesThirtyTwoApart", "\xC0", "\xE0", false},
                         }),
                         RowName());

}  // namespace
}  // namespace kestrova::engine
