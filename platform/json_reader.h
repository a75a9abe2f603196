// A small JSON reader for the files the programs write back in. It refuses
// whatever is not strict JSON (and a key given twice in one object), and bounds nesting and the number of
// values so that no input can exhaust the stack or the memory.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

// Why a file the programs read back was refused: what its text or a member
// of it is wrong with. The one exception inside the readers (this parser,
// JsonFields, ReadSettings); it never leaves them, since each reader's
// boundary gives it back as an Outcome's message.
class ExperimentFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonMember;

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // a String's value
  // An Array whose elements are all numbers keeps them in `numbers` (also an
  // empty one); any other Array keeps `items`.
  std::vector<double> numbers;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // an Object's, in file order

  bool IsNumberArray() const { return type == Type::Array && items.empty(); }
  // The member of an Object by key (keys are unique); null when absent.
  const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

struct JsonLimits {
  int maxDepth = 16;
  std::size_t maxValues = 8000000;  // values of any kind, array numbers included
  // Values kept as a JsonValue of their own (all but the numbers of number
  // arrays), which cost far more memory than a number.
  std::size_t maxNodes = 200000;
};

// Parses the whole text (white space around the value allowed). A failure
// says where: "line 3, column 7: expected ','".
Outcome<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits = {});

// A short name of a value's type for messages: "a number", "an object".
const char* JsonTypeName(JsonValue::Type type);
