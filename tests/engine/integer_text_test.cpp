/*
 * Parses short strings with ParseInteger and holds the results against tables of expected
 * outcomes. One parameterized body serves three tables: a row with a value must parse to exactly
 * that int32, and a row without one must throw a ConversionError that carries the text unchanged.
 * The tables cover decimal text, prefixed hexadecimal text, and what may stand before or after the
 * number. Two plain tests then build ConversionError directly and pin its message, including how
 * it treats a NUL byte.
 */
#include "engine/integer_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/row_name.h"

namespace kestrova::engine {
namespace {

using kestrova::testing::RowName;

struct ParseCase {
  const char* name;
  // A std::string rather than a C string, so that a row can hold a NUL inside its text.
  std::string text;
  std::optional<std::int32_t> value;  // none: the text is refused
};

class ParseIntegerTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntegerTest, ParsesOrRefuses) {
  const ParseCase& c = GetParam();
  // Asks whether a value is present, not whether it is nonzero, so the row {"Zero", "0", 0} is
  // still checked as a parsed number.
  if (c.value) {
    EXPECT_EQ(ParseInteger(c.text), *c.value);
    return;
  }
  // Caught by hand rather than with EXPECT_THROW because the error's contents are checked too. An
  // exception of another type leaves the body and fails the case.
  try {
    const std::int32_t value = ParseInteger(c.text);
    ADD_FAILURE() << "parsed as " << value;
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.text(), c.text);
    // what() is a C string, so a NUL in the text ends the message there.
    const std::string message = "'" + c.text + "' is not a valid integer value";
    // Both sides are read up to their first NUL, so for the text "42\0" the comparison covers only
    // "'42".
    EXPECT_STREQ(error.what(), message.c_str());
  }
}

// The limit is on the value, not on the number of digits: twenty digits with leading zeros still
// give 2147483647, while 2147483648 is refused instead of wrapping. The minimum is spelled
// -2147483647 - 1 because 2147483648 does not fit in an int literal.
INSTANTIATE_TEST_SUITE_P(Decimal, ParseIntegerTest,
                         ::testing::ValuesIn(std::vector<ParseCase>{
                             {"Zero", "0", 0},
                             {"Plain", "3", 3},
                             {"LeadingZeros", "007", 7},
                             {"PlusSign", "+12", 12},
                             {"MinusSign", "-3", -3},
                             {"MinusZero", "-0", 0},
                             {"Maximum", "2147483647", 2147483647},
                             {"Minimum", "-2147483648", -2147483647 - 1},
                             {"ManyLeadingZerosInRange", "+00000000002147483647", 2147483647},
                             {"PastMaximum", "2147483648", std::nullopt},
                             {"PastMinimum", "-2147483649", std::nullopt},
                             {"FarPastMaximum", "99999999999999999999", std::nullopt},
                             {"SignAlone", "-", std::nullopt},
                             {"PlusAlone", "+", std::nullopt},
                             {"TwoSigns", "+-1", std::nullopt},
                             {"SpaceAfterSign", "- 1", std::nullopt},
                             {"DecimalPoint", "1.0", std::nullopt},
                             {"Grouping", "1,000", std::nullopt},
                             {"Exponent", "1e3", std::nullopt},
                             {"Letters", "abc", std::nullopt},
                             {"FullWidthDigit", "３", std::nullopt},
                         }),
                         RowName());

// Up to eight significant digits form a 32-bit pattern read as two's complement, so $FFFFFFFF is
// -1 and $80000000 is the minimum. Leading zeros do not count towards the eight, but $100000000
// has nine and is refused. A sign cannot be combined with a prefix.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, ParseIntegerTest,
                         ::testing::ValuesIn(std::vector<ParseCase>{
                             {"Dollar", "$10", 16},
                             {"SmallX", "x1f", 31},
                             {"CapitalX", "XfF", 255},
                             {"ZeroSmallX", "0x7FFFFFFF", 2147483647},
                             {"ZeroCapitalX", "0X10", 16},
                             {"AllBitsIsMinusOne", "$FFFFFFFF", -1},
                             {"HighBitIsMinimum", "$80000000", -2147483647 - 1},
                             {"LeadingZerosNotSignificant", "$000000000000FFFFFFFF", -1},
                             {"OnlyZeros", "x0000000000", 0},
                             {"NineSignificantDigits", "$100000000", std::nullopt},
                             {"DollarAlone", "$", std::nullopt},
                             {"ZeroXAlone", "0x", std::nullopt},
                             {"XAlone", "x", std::nullopt},
                             {"NotAHexDigit", "$1G", std::nullopt},
                             {"SignBeforePrefix", "-$10", std::nullopt},
                             {"PlusBeforePrefix", "+0x10", std::nullopt},
                             {"DoublePrefix", "$$10", std::nullopt},
                             {"HexDigitsWithoutPrefix", "1F", std::nullopt},
                             {"PrefixAfterZeroPad", "00x10", std::nullopt},
                         }),
                         RowName());

// Only plain spaces in front are skipped; a tab, a full-width space or anything after the digits
// refuses the text. The NUL row gives its length of 3 explicitly, since a bare literal would end
// at the NUL and become "42", which parses.
INSTANTIATE_TEST_SUITE_P(Spaces, ParseIntegerTest,
                         ::testing::ValuesIn(std::vector<ParseCase>{
                             {"Empty", "", std::nullopt},
                             {"SpacesOnly", "   ", std::nullopt},
                             {"LeadingSpaces", "   42", 42},
                             {"LeadingSpacesBeforeSign", "  -42", -42},
                             {"LeadingSpacesBeforeHex", " $10", 16},
                             {"TrailingSpace", "42 ", std::nullopt},
                             {"TrailingHexSpace", "$10 ", std::nullopt},
                             {"LeadingTab", "\t42", std::nullopt},
                             {"LeadingFullWidthSpace", "　42", std::nullopt},
                             {"TrailingLetter", "42a", std::nullopt},
                             {"TrailingNul", std::string("42\0", 3), std::nullopt},
                         }),
                         RowName());

TEST(ConversionErrorTest, MessageQuotesTheTextAsTyped) {
  // ParseInteger skips leading spaces, but the error keeps them, so the user sees exactly what was
  // typed.
  const ConversionError error("  abc");
  EXPECT_STREQ(error.what(), "'  abc' is not a valid integer value");
  EXPECT_EQ(error.text(), "  abc");
  EXPECT_EQ(error.message(), error.what());
}

TEST(ConversionErrorTest, MessageKeepsTheTextPastANul) {
  const ConversionError error(std::string("3\0x", 3));
  // The explicit length keeps the NUL in the expected string: 5 bytes for the quoted text and 29
  // for the rest make 34.
  EXPECT_EQ(error.message(), std::string("'3\0x' is not a valid integer value", 34));
}

}  // namespace
}  // namespace kestrova::engine
