// Field scanning and data exchange on the inputs that break hand-written
// scanners: long digit runs, exponents beyond any range, forms the C library
// reads but "%lf" fields do not, and passes that fail at any step.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace {

// "%d" as the C library reads it, saturated to int.
std::optional<int> LibraryInt(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// strtod on the decimal number the text starts with.
std::optional<double> LibraryDouble(const std::string& text, std::size_t decimalLength) {
  if (decimalLength == 0) return std::nullopt;
  return std::strtod(text.substr(0, decimalLength).c_str(), nullptr);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Fields : public Controls {
 public:
  std::string Text(int id) const override { return texts.count(id) ? texts.at(id) : std::string(); }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  bool Checked(int) const override { return false; }
  void SetChecked(int, bool) override {}
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void FocusAndSelectAll(int id) override { focus.push_back(id); }
  std::map<int, std::string> texts;
  std::vector<std::string> warnings;
  std::vector<int> focus;
};

}  // namespace

TEST(ScanningHardening, AgreesWithTheCLibrary) {
  struct Row {
    std::string name, text;
    std::size_t decimalLength;  // how much of the text is the decimal number ScanDouble reads
  };
  const std::string longDigits = Repeat("9", 400);
  const std::string tinyFraction = "0." + Repeat("0", 400) + "1";
  const std::vector<Row> rows = {
      {"400 nines", longDigits, 400},
      {"400 nines then a point", longDigits + ".5", 402},
      {"tiny fraction", tinyFraction, tinyFraction.size()},
      {"leading zeros", "-000000000000000000000012", 25},
      {"exponent beyond int", "1e2147483648", 12},
      {"negative exponent beyond int", "1e-2147483649", 13},
      {"exponent of many digits", "1e" + Repeat("0", 300) + "5", 303},
      {"zero with huge exponent", "0e999999", 8},
      {"largest double", "1.7976931348623157e308", 22},
      {"just above the largest", "1.7976931348623159e308", 22},
      {"smallest subnormal", "4.9406564584124654e-324", 23},
      {"below half the smallest", "2e-324", 6},
      {"minus zero", "-0", 2},
      {"all blanks then a number", " \t\n\v\f\r5", 7},
      {"blank inside the number", "1 000", 1},
      {"sign twice", "--5", 0},
      {"sign then blank", "- 5", 0},
      {"hexadecimal", "0x1p3", 1},
      {"hexadecimal with sign", "-0X10", 2},
      {"infinity", "infinity", 0},
      {"nan", "-nan(123)", 0},
      {"exponent without digits", "7e+", 1},
      {"point without digits", "+.e5", 0},
      {"comma", "3,25", 1},
      {"embedded zero byte",
       std::string("12\0"
                   "34",
                   5),
       2},
      {"high bytes",
       "\xff\xfe"
       "5",
       0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ScanInt(row.text), LibraryInt(row.text)) << row.name;
    const std::optional<double> got = ScanDouble(row.text);
    const std::optional<double> want = LibraryDouble(row.text, row.decimalLength);
    ASSERT_EQ(got.has_value(), want.has_value()) << row.name;
    if (got) {
      EXPECT_TRUE(SameBits(*got, *want)) << row.name << ": " << *got << " against " << *want;
    }
  }
}

// What a dialog writes into a field reads back as the same text, so a field
// written twice never changes. Near the top of the double range the 15 digits
// round past the largest double and read back as infinity.
TEST(ScanningHardening, WrittenValuesReadBackAsShown) {
  for (const int v : {INT_MIN, -1, 0, 1, 100000, 1000000, INT_MAX}) EXPECT_EQ(ScanInt(FormatInt(v)), v) << v;
  const double values[] = {1e-05,  0.0001, 0.01,      0.05,      0.2,
                           0.99,   1.0,    0.1 + 0.2, 1.0 / 3.0, DBL_MIN,
                           5e-324, 1e-320, 1e300,     -0.0,      1.79769313486231e308};
  for (const double v : values) {
    const std::string shown = FormatDouble(v);
    const std::optional<double> back = ScanDouble(shown);
    ASSERT_TRUE(back.has_value()) << shown;
    EXPECT_EQ(FormatDouble(*back), shown) << v;
  }
  EXPECT_EQ(FormatDouble(DBL_MAX), "1.79769313486232e+308");
  EXPECT_EQ(ScanDouble(FormatDouble(DBL_MAX)), HUGE_VAL);
}

// A reading pass of four fields with one fault at each position: the values
// before it are stored, its message is shown once, the focus goes to the
// field read last, and nothing after it is read.
TEST(ScanningHardening, APassStopsAtItsFirstFault) {
  struct Row {
    const char* name;
    std::vector<std::string> texts;  // int, double, int, double
    int failing;                     // index of the failing field, -1 for none
    std::string message;
  } rows[] = {
      {"all sound", {"10", "0.5", "7", "1"}, -1, ""},
      {"first unreadable", {"x", "0.5", "7", "1"}, 0, std::string(kEnterInteger)},
      {"first out of range", {"99999999999", "0.5", "7", "1"}, 0, IntRangeMessage(1, 100000)},
      {"second unreadable", {"10", "", "7", "1"}, 1, std::string(kEnterNumber)},
      {"second infinite", {"10", "1e999", "7", "1"}, 1, DoubleRangeMessage(0.0, 1.0)},
      {"second below", {"10", "-1e-320", "7", "1"}, 1, DoubleRangeMessage(0.0, 1.0)},
      {"third saturated low", {"10", "0.5", "-99999999999", "1"}, 2, IntRangeMessage(1, 100000)},
      {"fourth just above", {"10", "0.5", "7", "1.0000000000000002"}, 3, DoubleRangeMessage(0.0, 1.0)},
      {"two faults", {"0", "2", "0", "2"}, 0, IntRangeMessage(1, 100000)},
  };
  for (const Row& row : rows) {
    Fields f;
    for (int k = 0; k < 4; ++k) f.texts[100 + k] = row.texts[k];
    int a = -1, c = -1;
    double b = -1.0, d = -1.0;
    DataExchange dx(f, true);
    bool failed = false;
    try {
      dx.Int(100, a);
      dx.MinMaxInt(a, 1, 100000);
      dx.Double(101, b);
      dx.MinMaxDouble(b, 0.0, 1.0);
      dx.Int(102, c);
      dx.MinMaxInt(c, 1, 100000);
      dx.Double(103, d);
      dx.MinMaxDouble(d, 0.0, 1.0);
    } catch (const DataExchange::Refusal&) {
      failed = true;
    }
    EXPECT_EQ(failed, row.failing >= 0) << row.name;
    if (row.failing < 0) {
      EXPECT_TRUE(f.warnings.empty()) << row.name;
      EXPECT_EQ(a, 10);
      EXPECT_EQ(d, 1.0);
      continue;
    }
    EXPECT_EQ(f.warnings, std::vector<std::string>{row.message}) << row.name;
    EXPECT_EQ(f.focus, std::vector<int>{100 + row.failing}) << row.name;
    // Members after the failing one keep what they held.
    const bool unread[] = {row.failing < 1 && b != -1.0, row.failing < 2 && c != -1,
                           row.failing < 3 && d != -1.0};
    for (bool changed : unread) EXPECT_FALSE(changed) << row.name;
  }
}
