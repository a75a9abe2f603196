// The formatter gives printf's text in the C locale, and keeps it under a
// locale whose decimal separator is a comma.
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "tests/comma_locale.h"

namespace {

// One conversion with its argument. isReal chooses whether real or integer is formatted; the other
// field is a filler and is not read.
struct Row {
  const char* name;
  const char* format;
  double real;
  long long integer;
  bool isReal;
};

// The expected text comes from snprintf, which follows the current locale, so it is the C form
// only while the C locale is set.
std::string Reference(const Row& row) {
  // The longest row, 1e300 with three decimals, needs 301 digits, a point and 3 more, or 305
  // characters, so nothing is cut off.
  char text[512];
  if (row.isReal)
    std::snprintf(text, sizeof text, row.format, row.real);
  else
    std::snprintf(text, sizeof text, row.format, row.integer);
  return text;
}

std::string Ours(const Row& row) {
  return row.isReal ? Sprintf(row.format, row.real) : Sprintf(row.format, row.integer);
}

const double kInf = std::numeric_limits<double>::infinity();

// The formats the charts and summaries quote, at values that round,
// overflow their width or carry a sign.
const Row kRows[] = {
    {"fixed 3", "%.3lf", 0.0005, 0, true},
    {"fixed 3 halfway", "%.3f", 2.0625, 0, true},
    {"width 6 precision 4", "%6.4lf", 0.5, 0, true},
    {"width 6 precision 3 wider value", "%6.3f", 12345.678, 0, true},
    {"width 4 precision 3", "%4.3f", 0.99, 0, true},
    {"one digit", "%1.1f", 9.95, 0, true},
    {"five digits", "%1.5f", 0.123456789, 0, true},
    {"negative zero", "%1.2f", -0.0, 0, true},
    {"negative", "%8.3f", -3.14159, 0, true},
    {"left", "%-8.2f|", 3.14159, 0, true},
    {"plus", "%+.2f", 3.0, 0, true},
    {"zero pad", "%08.3f", -2.5, 0, true},
    {"general 6", "%.6g", 1e-05, 0, true},
    {"general 6 large", "%.6g", 123456789.0, 0, true},
    {"general 4", "%.4g", 0.98999999999999999, 0, true},
    {"general default", "%g", 100000.0, 0, true},
    {"round trip", "%.17g", 0.1, 0, true},
    {"round trip tiny", "%.17g", 4.9406564584124654e-324, 0, true},
    {"round trip huge", "%.17g", 1.7976931348623157e308, 0, true},
    {"round trip integer", "%.17g", 1000000.0, 0, true},
    {"scientific", "%.3e", 12345.6789, 0, true},
    {"scientific upper", "%E", 0.000123, 0, true},
    {"infinity", "%6.3f", kInf, 0, true},
    {"minus infinity", "%g", -kInf, 0, true},
    {"big fixed", "%.3f", 1e300, 0, true},
    {"int", "%d", 0, 42, false},
    {"int width", "%5d", 0, 42, false},
    {"int width 2", "%2d", 0, 123, false},
    {"int negative", "%6d", 0, -42, false},
    {"int left", "%-6d|", 0, 42, false},
    {"int zero pad", "%06d", 0, -42, false},
    {"int precision", "%.4d", 0, 7, false},
    {"unsigned", "%u", 0, 4294967295LL, false},
    {"text around", "Chi^2 = %d!", 0, 5, false},
};

}  // namespace

TEST(NumberFormat, MatchesPrintfInTheCLocale) {
  // The row's name and format go into the failure text, since the two strings alone would not tell
  // which row failed.
  for (const Row& row : kRows) EXPECT_EQ(Ours(row), Reference(row)) << row.name << " " << row.format;
}

TEST(NumberFormat, SeveralArgumentsTextsAndPercent) {
  EXPECT_EQ(Sprintf("P from %4.3f to %4.3f. Sample size %d. 100%%", 0.01, 0.2, 1000),
            "P from 0.010 to 0.200. Sample size 1000. 100%");
  // A width pads on the left, a minus sign moves the padding to the right, and a precision on a
  // text cuts it: "xyz" becomes "xy".
  EXPECT_EQ(Sprintf("%s: %5s|%-5s|%.2s", "a", "b", "c", "xyz"), "a:     b|c    |xy");
  // The star takes the precision 2 from the arguments. 1.005 is stored slightly below its decimal
  // value, so it rounds down to 1.00.
  EXPECT_EQ(Sprintf("%.*f", 2, 1.005), "1.00");
  EXPECT_EQ(Sprintf("%d and %d", 1), "1 and ");  // a missing argument prints nothing
}

TEST(NumberFormat, NamedFormsAreThePrintfForms) {
  // 2.5 is an exact tie and goes to the even neighbour, as printf does; rounding half up would
  // give 3.
  EXPECT_EQ(FormatFixed(2.5, 0), "2");
  EXPECT_EQ(FormatGeneral(0.1, 15), "0.1");
  // Seventeen digits are enough to recover any double, at the price of showing the stored error of
  // 0.1. The shortest form below must drop those digits.
  EXPECT_EQ(FormatRoundTrip(0.1), "0.10000000000000001");
  EXPECT_EQ(FormatRoundTrip(0.0), "0");
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(FormatShortest(1e-05), "1e-05");
}

TEST(NumberFormat, GroupsDigitsInThrees) {
  struct Row {
    std::uint64_t value;
    const char* text;
  };
  const Row rows[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12000, "12,000"},
      {100000, "100,000"},
      {1073741824, "1,073,741,824"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  // The rows sit where grouping changes: 999 has no comma, 1000 is the first with one, 100000
  // fills its groups without a leading comma, and the largest 64-bit value starts with a group of
  // two.
  for (const Row& row : rows) EXPECT_EQ(FormatGrouped(row.value), row.text) << row.value;
}

TEST(NumberFormat, KeepsTheDecimalPointUnderACommaLocale) {
  const char* comma = SetCommaLocale();
  // Without such a locale the checks below would pass without testing anything, so the test is
  // skipped instead.
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  char check[16];
  // printf's own output is taken while the locale is active, as proof that the locale really
  // changes the separator.
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  const std::string printed = check;
  EXPECT_EQ(Sprintf("%6.4lf", 0.5), "0.5000");
  EXPECT_EQ(FormatRoundTrip(0.25), "0.25");
  // The locale belongs to the whole process, so it is set back before the test ends; otherwise
  // Reference would print commas in tests that run later.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(printed, "0,5") << comma;  // the locale really had a comma
}
