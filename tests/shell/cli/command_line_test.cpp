/*
 * Checks the path from a command line to usable values, and the JSON writer beside it. Parse runs
 * ParseArgs over two small tables, and ReadCommon then turns the parsed result into a seed, a
 * thread count and chart settings. Both hand back an outcome that tests false when refused and
 * carries a message, so a result is dereferenced only where parsing is expected to succeed. The
 * strict readers are tested directly on text, first for the accepted forms and then for the values
 * they give.
 */
#include "shell/cli/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "platform/json_writer.h"

namespace {

// The last list names the options a subcommand takes. time lacks p, so "time --p 0.5" is refused
// although p is a known option.
const std::vector<SubcommandInfo> kSubs = {{"sample", "one sample", {"size", "p"}},
                                           {"time", "timing", {"size"}}};
const std::vector<OptionInfo> kOptions = {{"size", true, "n"}, {"p", true, "p"}};

Outcome<ParsedArgs> Parse(std::vector<std::string> args) { return ParseArgs(args, kSubs, kOptions); }

}  // namespace

TEST(ParseArgs, AcceptsBothOptionForms) {
  const Outcome<ParsedArgs> parsed = Parse({"sample", "--size", "10", "--p=0.5", "--json"});
  // Stops here with the parser's message on a refusal, since the next line dereferences the
  // outcome.
  ASSERT_TRUE(parsed) << parsed.message();
  const ParsedArgs& a = *parsed;
  EXPECT_EQ(a.subcommand, "sample");
  EXPECT_EQ(*a.Value("size"), "10");
  EXPECT_EQ(*a.Value("p"), "0.5");
  EXPECT_TRUE(a.Has("json"));
}

TEST(ParseArgs, RefusesWhatItDoesNotKnow) {
  // One line per kind of refusal: an unknown subcommand, an unknown option, an option of another
  // subcommand, a missing value, a value given to a flag, a repeated option and a stray word.
  const std::vector<std::vector<std::string>> bad = {
      {"nonsense"},         {"sample", "--bogus", "1"}, {"time", "--p", "0.5"},
      {"sample", "--size"}, {"sample", "--json=1"},     {"sample", "--size", "1", "--size", "2"},
      {"sample", "stray"}};
  for (const auto& args : bad) EXPECT_FALSE(Parse(args)) << args.back();
  EXPECT_EQ(Parse({"sample", "--bogus", "1"}).message(), "unknown option --bogus for sample");
}

TEST(ReadCommon, SeedsAreMadeOddAndValuesChecked) {
  // An even seed moves up to the next odd number, 6 to 7, while an odd one stays. The pair is the
  // chart size used when --chart-size is absent.
  EXPECT_EQ(*ReadCommon(*Parse({"sample", "--seed", "6"}), {745, 405})->seed, 7u);
  EXPECT_EQ(*ReadCommon(*Parse({"sample", "--seed", "7"}), {745, 405})->seed, 7u);
  EXPECT_EQ(ReadCommon(*Parse({"sample", "--chart-size", "800x600"}), {1, 1})->chartSize, (Size{800, 600}));
  EXPECT_EQ(ReadCommon(*Parse({"sample"}), {1000, 500})->chartSize, (Size{1000, 500}));
  // These must all get through Parse, which is dereferenced below, so the refusal is ReadCommon's.
  // 4294967296 is 2^32, one more than 32 bits hold, and as a chart size "0x5" has a width of 0.
  const std::vector<std::vector<std::string>> bad = {{"sample", "--seed", "-1"},
                                                     {"sample", "--seed", "4294967296"},
                                                     {"sample", "--seed", "x"},
                                                     {"sample", "--threads", "0"},
                                                     {"sample", "--chart-size", "800"},
                                                     {"sample", "--chart-size", "0x5"},
                                                     {"sample", "--chart", "out.jpeg"},
                                                     {"sample", "--chart", "noext"},
                                                     {"sample", "--seed", "5 "},
                                                     {"sample", "--threads", "0x2"},
                                                     {"sample", "--chart-size", "+800x600"},
                                                     {"sample", "--chart-size", "800x600x"}};
  for (const auto& args : bad) EXPECT_FALSE(ReadCommon(*Parse(args), {1, 1})) << args.back();
  EXPECT_EQ(ReadCommon(*Parse({"sample", "--threads", "0"}), {1, 1}).message(),
            "--threads: Please enter an integer between 1 and 1024.");
}

TEST(JsonWriter, RoundTripsDoublesAndEscapes) {
  JsonWriter w;
  // Seventeen significant digits are enough for any double to read back as the same value, hence
  // 0.1 comes out as 0.10000000000000001.
  const double v[] = {0.1, 1.0 / 3.0};
  w.BeginObject()
      .Key("a")
      .Number(0.1)
      .Key("s")
      .String("d.f. == 0!\n\"q\"")
      .Key("v")
      .Numbers(v, 2)
      .Key("n")
      .Int(-3);
  w.Key("inf").Number(1.0 / 0.0).Key("c").String("\x01\x1f").EndObject();
  EXPECT_EQ(w.str(),
            "{\"a\":0.10000000000000001,\"s\":\"d.f. == 0!\\n\\\"q\\\"\",\"v\":[0.10000000000000001,"
            "0.33333333333333331],\"n\":-3,\"inf\":null,\"c\":\"\\u0001\\u001f\"}");
}

// An integer is an optional sign and digits. A number may also have a point with digits on at
// least one side and an exponent with digits of its own, so "1e3" is a number but no integer.
// Spaces, hexadecimal, a decimal comma and trailing text fail both.
TEST(StrictValues, WholeTextInTheStrictForms) {
  struct Row {
    const char* text;
    bool integer, number;
  } rows[] = {
      {"0", true, true},     {"+12", true, true},    {"-12", true, true},     {"12.5", false, true},
      {".5", false, true},   {"5.", false, true},    {"5e-2", false, true},   {"5E+2", false, true},
      {"", false, false},    {"+", false, false},    {".", false, false},     {"5e", false, false},
      {"e5", false, false},  {"0x10", false, false}, {"inf", false, false},   {"nan", false, false},
      {"0,5", false, false}, {" 5", false, false},   {"5 ", false, false},    {"10abc", false, false},
      {"1e3", false, true},  {"--5", false, false},  {"5.5.5", false, false}, {"1e3.5", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsStrictInteger(row.text), row.integer) << "[" << row.text << "]";
    EXPECT_EQ(IsStrictNumber(row.text), row.number) << "[" << row.text << "]";
  }
}

// The value comes with the form, read as the dialog's fields read it: beyond
// the int range an integer saturates and beyond the double range a number is
// infinite or 0, so that the range check refuses it with its message.
TEST(StrictValues, ReadAsTheFieldsReadThem) {
  // nullopt means the form was refused, which differs from a value out of range: "99999999999" has
  // integer form and saturates to INT_MAX, yet is exact as a double.
  struct Row {
    const char* text;
    std::optional<int> integer;
    std::optional<double> number;
  } rows[] = {
      {"+7", 7, 7.0},
      {"-0", 0, -0.0},
      {"007", 7, 7.0},
      {"99999999999", INT_MAX, 99999999999.0},
      {"-99999999999", INT_MIN, -99999999999.0},
      {"0.30000000000000004", std::nullopt, 0.30000000000000004},
      {"1e-400", std::nullopt, 0.0},
      {"1e400", std::nullopt, HUGE_VAL},
      {"5e", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(StrictInteger(row.text), row.integer) << "[" << row.text << "]";
    // Compares with ==, under which -0.0 equals 0.0, so the "-0" row does not pin the sign.
    EXPECT_EQ(StrictNumber(row.text), row.number) << "[" << row.text << "]";
  }
}
