/*
 * Tables of field texts and the values the dialog scanners read from them, and the forms in which
 * numbers and range messages are written back. The scanners take the longest number at the start
 * of a text, ignore what follows and give an empty optional when no number stands there. Values
 * out of range are not failures: they saturate, and the range check that follows has to refuse
 * them. The last test repeats a few forms under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

#include "platform/dialog.h"
#include "tests/comma_locale.h"

// Blanks and one sign may come before the digits, and the first other character ends the number: "
// 0x10" is 0 because the x stops it. Too many digits give INT_MAX or INT_MIN.
TEST(ScanInt, Lenient) {
  struct Case {
    const char* text;
    std::optional<int> expected;
  } cases[] = {{"12", 12},
               {"12abc", 12},
               {"  -7", -7},
               {"+5 ", 5},
               {"abc", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt},
               {" 0x10", 0},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN},
               {"2147483647", INT_MAX},
               {"-2147483648", INT_MIN},
               {"1.9", 1}};
  for (const auto& c : cases) EXPECT_EQ(ScanInt(c.text), c.expected) << '"' << c.text << '"';
}

// An exponent without digits is left out, so "1e" is 1, and a comma ends the number, so "2,5" is
// 2. The words nan and inf are refused, although strtod would read them.
TEST(ScanDouble, Lenient) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {{"0.2", 0.2},        {" 1e-05", 1e-05},     {"-0.1x", -0.1},       {".5", 0.5},
               {"5.", 5.0},         {"1e", 1.0},           {"abc", std::nullopt}, {"", std::nullopt},
               {".", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"2,5", 2.0}};
  for (const auto& c : cases) EXPECT_EQ(ScanDouble(c.text), c.expected) << '"' << c.text << '"';
}

// A number field reads a decimal comma where the point would stand; every
// other text reads as ScanDouble reads it.
TEST(ScanNumberField, ACommaIsTheDecimalPoint) {
  // One decimal sign is taken, whichever comes first: in "0,5,3" and "0.5,3" the second one ends
  // the number at 0.5.
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {{"0,5", 0.5},        {" -2,25x", -2.25},    {",5", 0.5},      {"1,5e3", 1500.0},
               {"0,5,3", 0.5},      {"0.5,3", 0.5},        {"12", 12.0},     {"0.2", 0.2},
               {",", std::nullopt}, {"abc", std::nullopt}, {"1e-05", 1e-05}, {"+3,0", 3.0}};
  for (const auto& c : cases) EXPECT_EQ(ScanNumberField(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Format, DialogForms) {
  EXPECT_EQ(FormatDouble(0.2), "0.2");
  EXPECT_EQ(FormatDouble(0.00001), "1e-05");
  EXPECT_EQ(FormatDouble(1.0), "1");
  EXPECT_EQ(FormatInt(-12), "-12");
  EXPECT_EQ(IntRangeMessage(10, 10000), "Please enter an integer between 10 and 10000.");
  EXPECT_EQ(DoubleRangeMessage(0, 1), "Please enter a number between 0 and 1.");
}

TEST(ScanDouble, BeyondTheDoubleRange) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"1e999", HUGE_VAL}, {"-1e400x", -HUGE_VAL}, {"+1e400", HUGE_VAL},
               {"1e-999", 0.0},     {"0.0001e-330", 0.0},   {"-1e-400", -0.0},
               {"1e-320", 1e-320},  {"5e-324", 5e-324},     {"1e99999999999999999999", HUGE_VAL}};
  for (const auto& c : cases) {
    const std::optional<double> read = ScanDouble(c.text);
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(*read, c.expected) << c.text;
    // 0.0 and -0.0 compare equal, so the sign an underflow keeps needs its own check.
    EXPECT_EQ(std::signbit(*read), std::signbit(c.expected)) << c.text;
  }
  // 400 digits before the point overflow, 400 zeros after it underflow.
  EXPECT_EQ(ScanDouble("1" + std::string(400, '0')), HUGE_VAL);
  EXPECT_EQ(ScanDouble("0." + std::string(400, '0') + "1"), 0.0);
}

// A Qt application runs under the user's locale; the dialog forms stay the C ones.
TEST(Format, IndependentOfTheCLocale) {
  const char* found = SetCommaLocale();
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // All three results are taken while the comma locale is set; it goes back to "C" before they are
  // compared, so later tests do not run under it.
  const std::string formatted = FormatDouble(0.25);
  const std::optional<double> read = ScanDouble("0.5");
  const std::string message = DoubleRangeMessage(0.5, 1);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(formatted, "0.25") << found;
  EXPECT_EQ(read, 0.5) << found;
  EXPECT_EQ(message, "Please enter a number between 0.5 and 1.") << found;
}
