// The reader of experiment files: strict JSON only, values as written, and
// bounds that no input can get past.
#include "platform/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/experiment_file.h"
#include "platform/json_writer.h"

namespace {

// A round trip through the writer. Numbers are compared exactly, so the writer must give enough
// digits for 0.30000000000000004 to come back as itself and not as 0.3.
TEST(JsonReader, ReadsWhatTheWriterWrites) {
  JsonWriter w;
  w.BeginObject();
  // The \x01 makes the writer use an escape, since the reader refuses a raw control character
  // inside a string.
  w.Key("text").String("a \"quoted\"\\ line\nand a tab\t\x01");
  w.Key("numbers").Numbers(
      std::vector<double>{0.1, -2.5e-300, 1e300, 0.30000000000000004, 4294967295.0}.data(), 5);
  w.Key("mixed").BeginArray().Int(1).String("x").Null().Bool(true).EndArray();
  w.Key("empty").BeginArray().EndArray();
  w.Key("nested").BeginObject().Key("flag").Bool(false).EndObject();
  w.EndObject();
  const Outcome<JsonValue> parsed = ParseJson(w.str());
  ASSERT_TRUE(parsed) << parsed.message();
  const JsonValue& v = *parsed;
  EXPECT_EQ(v.Find("text")->text, "a \"quoted\"\\ line\nand a tab\t\x01");
  const JsonValue* numbers = v.Find("numbers");
  ASSERT_TRUE(numbers->IsNumberArray());
  EXPECT_EQ(numbers->numbers,
            (std::vector<double>{0.1, -2.5e-300, 1e300, 0.30000000000000004, 4294967295.0}));
  // An array of numbers alone is kept in the compact numbers vector; one other element puts the
  // whole array into items, the numbers included. An empty array counts as a number array, so code
  // that reads one must accept a size of 0.
  const JsonValue* mixed = v.Find("mixed");
  EXPECT_FALSE(mixed->IsNumberArray());
  ASSERT_EQ(mixed->items.size(), 4u);
  EXPECT_EQ(mixed->items[0].number, 1.0);
  EXPECT_EQ(mixed->items[1].text, "x");
  EXPECT_EQ(mixed->items[2].type, JsonValue::Type::Null);
  EXPECT_TRUE(mixed->items[3].boolean);
  EXPECT_TRUE(v.Find("empty")->IsNumberArray());
  EXPECT_EQ(v.Find("nested")->Find("flag")->type, JsonValue::Type::Bool);
  EXPECT_EQ(v.Find("absent"), nullptr);
}

TEST(JsonReader, EscapesBecomeUtf8) {
  const Outcome<JsonValue> v = ParseJson(R"(["\u00e9\u0416\ud83d\ude00\/"])");
  ASSERT_TRUE(v) << v.message();
  // The surrogate pair joins into one code point: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, four
  // bytes in UTF-8. Joining the halves after encoding would give six bytes that are not UTF-8.
  EXPECT_EQ(v->items.at(0).text, "\xc3\xa9\xd0\x96\xf0\x9f\x98\x80/");
}

TEST(JsonReader, RefusesWhatIsNotStrictJson) {
  struct Row {
    const char* name;
    std::string text;
    // A part of the expected message, not the whole of it.
    const char* says;
  };
  const std::vector<Row> rows = {
      {"empty", "", "line 1, column 1: unexpected end"},
      {"trailing comma", "[1,]", "not a JSON value"},
      {"single quotes", "{'a':1}", "expected a key"},
      {"leading zero", "[01]", "expected ','"},
      {"bare decimal point", "[1.]", "digits expected after the decimal point"},
      {"hex", "[0x10]", "expected ','"},
      {"infinity", "[Infinity]", "not a JSON value"},
      {"NaN", "[NaN]", "not a JSON value"},
      {"beyond double", "[1e400]", "number out of range"},
      {"comma decimal", "[1,5e]", "digits expected in the exponent"},
      {"control character in a string", std::string("[\"a\x01\"]"), "control character"},
      {"bad escape", R"(["\x"])", "bad escape"},
      {"lone surrogate", R"(["\ud800x"])", "lone surrogate"},
      {"unterminated string", "[\"abc", "unterminated string"},
      {"two values", "{} {}", "text after the end"},
      {"missing colon", "{\"a\" 1}", "expected ':'"},
      {"second line", "{\n  \"a\": tru\n}", "line 2, column 8"},
      {"too deep", std::string(17, '[') + std::string(17, ']'), "nested too deeply"},
      {"a key twice", "{\"cells\":1,\"x\":2,\"cells\":3}",
       "line 1, column 18: the key \"cells\" is given twice"},
      {"a key twice, nested", "{\"a\":{\"b\":1},\"c\":{\"b\":1,\"b\":2}}",
       "column 25: the key \"b\" is given twice"},
      {"an escaped twin", R"({"p":1,"\u0070":2})", "the key \"p\" is given twice"},
      {"a long key twice", "{\"" + std::string(100, 'k') + "\":1,\"" + std::string(100, 'k') + "\":2}",
       "the key of a member is given twice"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome<JsonValue> v = ParseJson(row.text);
    ASSERT_FALSE(v);
    EXPECT_NE(v.message().find(row.says), std::string::npos) << v.message();
  }
}

// The same key in different objects is no clash, and many keys in one
// object are checked without a scan per key.
TEST(JsonReader, KeysAreUniquePerObject) {
  std::string text = "{\"a\":{\"k\":1},\"b\":{\"k\":2},\"many\":{";
  // With 150000 keys, comparing each with those before it would take about 11 billion comparisons,
  // which would show as a test that hardly ends.
  for (int i = 0; i < 150000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  text += "}}";
  const Outcome<JsonValue> v = ParseJson(text);
  ASSERT_TRUE(v) << v.message();
  EXPECT_EQ(v->Find("b")->Find("k")->number, 2.0);
  EXPECT_EQ(v->Find("many")->members.size(), 150000u);
}

TEST(JsonReader, SixteenLevelsAreRead) {
  // Sixteen is the deepest nesting taken; the "too deep" row above has seventeen.
  const Outcome<JsonValue> v = ParseJson(std::string(16, '[') + std::string(16, ']'));
  EXPECT_TRUE(v) << v.message();
}

TEST(JsonReader, TheNumberOfValuesIsBounded) {
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) text += i == 0 ? "0" : ",0";
  text += "]";
  JsonLimits limits;
  // The array counts as a value too: 1000 numbers and their array make 1001, one more than this
  // limit.
  limits.maxValues = 1000;
  const Outcome<JsonValue> refused = ParseJson(text, limits);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.message().find("too many values"), std::string::npos) << refused.message();
  limits.maxValues = 1001;
  const Outcome<JsonValue> taken = ParseJson(text, limits);
  ASSERT_TRUE(taken) << taken.message();
  EXPECT_EQ(taken->numbers.size(), 1000u);
}

// Objects and strings cost far more than numbers; fewer of them are taken.
TEST(JsonReader, ValuesOtherThanNumbersAreBoundedMoreTightly) {
  struct Row {
    const char* name;
    std::string element;
    bool taken;
  };
  const std::vector<Row> rows = {
      {"numbers", "0", true},
      {"objects", "{}", false},
      {"strings", "\"\"", false},
      {"numbers then one string", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = "[";
    // The row with an empty element gets a hundred zeros here and one string after them.
    for (int i = 0; i < 100; ++i)
      text += (i == 0 ? "" : ",") + (row.element.empty() ? std::string("0") : row.element);
    if (row.element.empty()) text += ",\"x\"";
    text += "]";
    JsonLimits limits;
    // A hundred plain numbers pass a limit of 99 because a number array holds no node for each. In
    // the last row the string turns the array into a mixed one, and the same hundred numbers then
    // count.
    limits.maxNodes = 99;
    const Outcome<JsonValue> v = ParseJson(text, limits);
    EXPECT_EQ(v.ok(), row.taken) << (v ? std::string() : v.message());
  }
}

// Text read from a file, as a message shows it: what a terminal would act on
// and what is not UTF-8 becomes \xNN, so the name is shown whole and
// cannot steer the terminal; the rest stays as written.
TEST(JsonReader, TextFromAFileIsShownPrintable) {
  struct Row {
    const char* name;
    std::string text, shown;
  };
  // The NUL row gives its length, as the literal would otherwise end at the zero byte. The CSI
  // literal is split because a hex escape would run on into the digits 31. That control is valid
  // UTF-8, U+009B, and is still escaped, while U+00A0 just past the C1 range stays text. A
  // malformed sequence is escaped byte by byte, so no byte of the input is lost.
  const std::vector<Row> rows = {
      {"plain", "Quillet0.2b", "Quillet0.2b"},
      {"UTF-8 of two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"escape, delete, newline", "\x1b[31m\x7f\n", "\\x1b[31m\\x7f\\x0a"},
      {"a backslash, so an escape cannot be forged", "\\x00", "\\x5cx00"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"a lead byte cut short", "a\xe2\x82", "a\\xe2\\x82"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a five-byte lead", "\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
      {"a C1 control (CSI)",
       "\xc2\x9b"
       "31m",
       "\\xc2\\x9b"
       "31m"},
      {"U+00A0 is text", "\xc2\xa0", "\xc2\xa0"},
  };
  for (const Row& row : rows) EXPECT_EQ(Printable(row.text), row.shown) << row.name;
}

}  // namespace
