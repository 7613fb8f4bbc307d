#include "engine/visible_text.h"

#include <gtest/gtest.h>

#include "support/row_name.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
};

class VisibleTextTest : public ::testing::TestWithParam<EscapeCase> {};

// A name in a message or on a terminal can neither move the cursor, start a
// line, turn the text around nor hide a character of its own.
TEST_P(VisibleTextTest, WritesOutWhatWouldNotShowItself) {
  EXPECT_EQ(VisibleText(GetParam().text), GetParam().shown);
  EXPECT_EQ(Quoted(GetParam().text), "“" + GetParam().shown + "”");
}

INSTANTIATE_TEST_SUITE_P(
    Names, VisibleTextTest,
    ::testing::ValuesIn(std::vector<EscapeCase>{
        {"Empty", "", ""},
        {"PlainAndChineseStay", "照片 旅行 a.txt", "照片 旅行 a.txt"},
        {"FullWidthAndIdeographicSpaceStay", "“标识符：”\u3000ＡＢ（1）",
         "“标识符：”\u3000ＡＢ（1）"},
        {"OtherScriptsAndEmojiStay", "café Ελλάδα עברית 😀 𠀀", "café Ελλάδα עברית 😀 𠀀"},
        {"BackslashStays", "C:\\照片\\a.txt", "C:\\照片\\a.txt"},
        {"LineBreakTabReturn", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"EscapeSequence", "\x1b[2J.txt", "\\033[2J.txt"},
        {"NulAndDelete", std::string("a\0b\x7f", 4), "a\\000b\\177"},
        {"C1ControlInUtf8",
         "a\xc2\x9b"
         "31m",
         "a\\u009b31m"},
        {"NextLine", "a\u0085b", "a\\u0085b"},
        {"ZeroWidthSpaceJoinerNonJoiner", "a\u200bb\u200cc\u200dd", "a\\u200bb\\u200cc\\u200dd"},
        {"LeftAndRightMarks", "\u200e\u200f", "\\u200e\\u200f"},
        {"RightToLeftOverride", "photo\u202egpj.exe", "photo\\u202egpj.exe"},
        {"BidiEmbeddingsAndPop", "\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
        {"BidiIsolates", "\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"ByteOrderMark", "\ufeffa.txt", "\\ufeffa.txt"},
        {"SoftHyphen", "a\u00adb", "a\\u00adb"},
        {"ArabicLetterMark", "\u061c", "\\u061c"},
        {"MongolianVowelSeparator", "\u180e", "\\u180e"},
        {"WordJoinerAndInvisibleOperators", "\u2060\u2061\u2062\u2063\u2064",
         "\\u2060\\u2061\\u2062\\u2063\\u2064"},
        {"DeprecatedFormatCharacters", "\u206a\u206f", "\\u206a\\u206f"},
        {"InterlinearAnnotation", "\ufff9\ufffa\ufffb", "\\ufff9\\ufffa\\ufffb"},
        {"LineAndParagraphSeparators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {"LanguageTagBeyondTheBmp", "a\U000e0001b", "a\\U000e0001b"},
        {"TagCharacters", "\U000e0020\U000e0041\U000e007f", "\\U000e0020\\U000e0041\\U000e007f"},
        {"NeighboursOfTheRangesStay", "\u200a\u2010\u2027\u202f\u205f\u2070\ufefe\ufff8\ufffc",
         "\u200a\u2010\u2027\u202f\u205f\u2070\ufefe\ufff8\ufffc"},
        {"LoneByteBeyondAscii",
         "a\x9b"
         "31m",
         "a\\x9b31m"},
        {"InvalidBytes", "\xff\xfe", "\\xff\\xfe"},
        {"LoneC2AtTheEnd", "a\xc2", "a\\xc2"},
        {"CutChineseCharacter", "照\xe7\x89", "照\\xe7\\x89"},
        {"ContinuationWithoutLead", "\x80\xbf", "\\x80\\xbf"},
        {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
        {"OverlongThreeBytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"BeyondU10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"GbkBytes", "\xd6\xd0\xce\xc4.txt", "\\xd6\\xd0\\xce\\xc4.txt"},
        {"LastCodePointsStay", "\xef\xbf\xbd\xf4\x8f\xbf\xbf", "\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
    }),
    RowName());

}  // namespace
}  // namespace kestrova::engine
