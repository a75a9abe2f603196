/*
 * Pins how dialog text becomes numbers and how numbers become dialog text. Scanning skips leading
 * blanks and takes the longest numeric prefix, so trailing junk is accepted; without a digit the
 * result is empty.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/dialog.h"

// Values beyond int clamp to INT_MAX or INT_MIN, and " 0x10" gives 0 because scanning stops at the
// x.
TEST(ScanInt, Lenient) {
  struct Case {
    const char* text;
    std::optional<int> expected;
  } cases[] = {{"12", 12},        {"12abc", 12},  {"  -7", -7},    {"+5 ", 5},      {"abc", std::nullopt},
               {"", std::nullopt}, {"-", std::nullopt}, {" 0x10", 0}, {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"1.9", 1}};
  for (const auto& c : cases) EXPECT_EQ(ScanInt(c.text), c.expected) << '"' << c.text << '"';
}

// An exponent without digits is dropped, so "1e" is 1.0; a comma ends the number.
TEST(ScanDouble, Lenient) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {{"0.2", 0.2},     {" 1e-05", 1e-05}, {"-0.1x", -0.1},         {".5", 0.5},
               {"5.", 5.0},      {"1e", 1.0},       {"abc", std::nullopt},   {"", std::nullopt},
               {".", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"2,5", 2.0}};
  for (const auto& c : cases) EXPECT_EQ(ScanDouble(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Format, DialogForms) {
  EXPECT_EQ(FormatDouble(0.2), "0.2");
  EXPECT_EQ(FormatDouble(0.00001), "1e-05");
  EXPECT_EQ(FormatDouble(1.0), "1");
  EXPECT_EQ(FormatInt(-12), "-12");
  EXPECT_EQ(IntRangeMessage(10, 10000), "Please enter an integer between 10 and 10000.");
  EXPECT_EQ(DoubleRangeMessage(0, 1), "Please enter a number between 0 and 1.");
}
