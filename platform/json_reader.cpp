/*
 * Parses strict JSON by recursive descent into a JsonValue tree and turns the first failure into a
 * message with line and column. The parser's methods share one index into the text, reading from
 * it and moving it past what they took. Fail throws from any depth, and ParseJson catches and
 * works out the position from where the index stopped, so some checks move it back before failing.
 * Two counters, for all values and for those stored as nodes, run over the whole parse, while
 * nesting depth is passed down the calls.
 */
#include "platform/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <unordered_set>

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (type != Type::Object) return nullptr;
  // A linear scan in file order. The result points into members, so it holds only while that
  // vector is unchanged.
  for (const JsonMember& member : members)
    if (member.key == key) return &member.value;
  return nullptr;
}

const char* JsonTypeName(JsonValue::Type type) {
  switch (type) {
    case JsonValue::Type::Null:
      return "null";
    case JsonValue::Type::Bool:
      return "true or false";
    case JsonValue::Type::Number:
      return "a number";
    case JsonValue::Type::String:
      return "a string";
    case JsonValue::Type::Array:
      return "an array";
    case JsonValue::Type::Object:
      return "an object";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "a value";
}

namespace {

class Parser {
 public:
  Parser(std::string_view text, const JsonLimits& limits) : s_(text), limits_(limits) {}

  void Document(JsonValue& out) {
    SkipSpace();
    Value(out, 0);
    SkipSpace();
    if (i_ != s_.size()) Fail("text after the end of the value");
  }

  std::size_t position() const { return i_; }

 private:
  // A key as a message shows it: quoted when short and printable.
  static std::string Shown(const std::string& key) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 keys
    // would count as unprintable.
    const bool printable = key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
                             return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
                           });
    return printable ? "\"" + key + "\"" : std::string("of a member");
  }

  // The failure is at position().
  [[noreturn]] static void Fail(const std::string& what) { throw ExperimentFileError(what); }

  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // Moves the index only on a match, so callers can use it to try optional characters.
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }

  void Count() {
    if (++values_ > limits_.maxValues) Fail("too many values");
  }

  void CountNode() {
    if (++nodes_ > limits_.maxNodes) Fail("too many values");
  }

  void Literal(std::string_view word) {
    // Near the end of the text substr returns fewer characters, which then differ from the word,
    // so a cut-off "tru" is refused.
    if (s_.substr(i_, word.size()) != word) Fail("not a JSON value");
    i_ += word.size();
  }

  void Value(JsonValue& out, int depth) {
    // Counts before the type is known, so numbers that end up in a number array use up maxValues
    // as well.
    Count();
    if (i_ >= s_.size()) Fail("unexpected end of the text");
    switch (s_[i_]) {
      case '{':
        // The outermost container has depth 1, so a maxDepth of 16 allows 16 containers inside one
        // another.
        Object(out, depth + 1);
        return;
      case '[':
        Array(out, depth + 1);
        return;
      case '"':
        out.type = JsonValue::Type::String;
        String(out.text);
        return;
      case 't':
        Literal("true");
        out.type = JsonValue::Type::Bool;
        out.boolean = true;
        return;
      case 'f':
        Literal("false");
        out.type = JsonValue::Type::Bool;
        return;
      case 'n':
        Literal("null");
        out.type = JsonValue::Type::Null;
        return;
      default:
        out.type = JsonValue::Type::Number;
        out.number = Number();
        return;
    }
  }

  void Object(JsonValue& out, int depth) {
    if (depth > limits_.maxDepth) Fail("nested too deeply");
    out.type = JsonValue::Type::Object;
    ++i_;
    SkipSpace();
    // An empty object is accepted only here. After a comma the loop demands another key, so
    // {"a":1,} is refused.
    if (Take('}')) return;
    // A key given twice would leave readers to disagree on which one counts.
    std::unordered_set<std::string> keys;
    for (;;) {
      SkipSpace();
      if (i_ >= s_.size() || s_[i_] != '"') Fail("expected a key in double quotes");
      JsonMember member;
      const std::size_t keyAt = i_;
      String(member.key);
      if (!keys.insert(member.key).second) {
        // Back to the key's opening quote, so that the message points at the repeated key and not
        // past it.
        i_ = keyAt;
        Fail("the key " + Shown(member.key) + " is given twice");
      }
      SkipSpace();
      Expect(':');
      SkipSpace();
      Value(member.value, depth);
      // A member is stored as a full JsonValue even when it is a number, so it counts as a node.
      CountNode();
      out.members.push_back(std::move(member));
      SkipSpace();
      if (Take('}')) return;
      Expect(',');
    }
  }

  void Array(JsonValue& out, int depth) {
    if (depth > limits_.maxDepth) Fail("nested too deeply");
    out.type = JsonValue::Type::Array;
    ++i_;
    SkipSpace();
    if (Take(']')) return;
    for (;;) {
      SkipSpace();
      JsonValue item;
      Value(item, depth);
      // Only one of numbers and items is filled at a time. For [1, 2, "a"], 1 and 2 go to numbers;
      // "a" then adds 2 and 1 to nodes_ and moves all three into items. Later elements, numbers
      // included, go straight to items.
      if (item.type == JsonValue::Type::Number && out.items.empty()) {
        out.numbers.push_back(item.number);
      } else {
        // The first element that is not a number turns the numbers into items.
        nodes_ += out.numbers.size();
        // Checked before the numbers become JsonValues, so an array over the limit fails before it
        // takes that memory.
        CountNode();
        for (double n : out.numbers) {
          JsonValue number;
          number.type = JsonValue::Type::Number;
          number.number = n;
          out.items.push_back(std::move(number));
        }
        out.numbers.clear();
        out.items.push_back(std::move(item));
      }
      SkipSpace();
      if (Take(']')) return;
      Expect(',');
    }
  }

  unsigned Hex4() {
    // The index never passes the end of the text, so this subtraction cannot wrap around.
    if (s_.size() - i_ < 4) Fail("incomplete \\u escape");
    unsigned code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        Fail("bad \\u escape");
      }
    }
    return code;
  }

  // Writes one to four bytes by the size of the code: 0xE9 becomes 0xC3 0xA9. String joins
  // surrogate pairs first, so no half of a pair arrives here.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void String(std::string& out) {
    ++i_;  // the opening quote
    for (;;) {
      if (i_ >= s_.size()) Fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unterminated string");
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00) {
            if (!(Take('\\') && Take('u'))) Fail("lone surrogate in a \\u escape");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            Fail("lone surrogate in a \\u escape");
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          Fail("bad escape in a string");
      }
    }
  }

  bool Digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // JSON's number grammar, read with from_chars, which no locale changes.
  double Number() {
    const std::size_t start = i_;
    Take('-');
    // After a leading 0 no further digit is taken, so in 01 the 1 is left over and the caller
    // refuses it.
    if (Take('0')) {
      // no leading zeros
    } else if (Digit()) {
      while (Digit()) ++i_;
    } else {
      Fail("not a JSON value");
    }
    if (Take('.')) {
      if (!Digit()) Fail("digits expected after the decimal point");
      while (Digit()) ++i_;
    }
    if (Take('e') || Take('E')) {
      // At most one sign is taken; a second one fails the digit check below.
      if (!Take('+')) Take('-');
      if (!Digit()) Fail("digits expected in the exponent");
      while (Digit()) ++i_;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, value);
    if (ec != std::errc() || end != s_.data() + i_ || !std::isfinite(value)) {
      // Back to the first character of the number, so that the message for 1e999 points at its
      // start.
      i_ = start;
      Fail("number out of range");
    }
    return value;
  }

  std::string_view s_;
  // Held by reference, so the limits must outlive the parser, as ParseJson's argument does.
  const JsonLimits& limits_;
  std::size_t i_ = 0;
  std::size_t values_ = 0;
  std::size_t nodes_ = 0;
};

}  // namespace

Outcome<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits) {
  Parser parser(text, limits);
  JsonValue value;
  try {
    parser.Document(value);
  } catch (const ExperimentFileError& failure) {
    std::size_t line = 1, column = 1;
    // Line and column start at 1, and the column counts bytes, so a two-byte UTF-8 character moves
    // it by two.
    for (std::size_t k = 0; k < parser.position() && k < text.size(); ++k) {
      if (text[k] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return Failure("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                   failure.what());
  }
  return value;
}
