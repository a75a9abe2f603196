/*
 * Reads experiment files into checked values and writes the matching members back out. Text passes
 * through ParseJson into a JsonValue tree, and JsonFields wraps one object of that tree, checking
 * type and range before handing a member on. A refusal inside is thrown as ExperimentFileError;
 * ReadExperimentFile and ReadStoredSetting catch it and return a Failure with its text. Settings
 * go through TakeSetting whether they come from a file or from stored text, so both meet the same
 * checks. JsonFields refers to the tree without owning it, so the tree has to outlive it.
 */
#include "platform/experiment_file.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/json_writer.h"

namespace {

// Only '/' separates; a path without one is returned whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root object has an empty path, so its members carry the bare key, while "p" inside
// "settings" becomes "settings.p".
std::string Member(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

}  // namespace

// Walks the text one character at a time, copying what is valid and escaping the rest byte by
// byte. The backslash is escaped too, so a literal \x41 in the input cannot be mistaken for an
// escape made here.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  const auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f || byte == '\\')
        escape(byte);
      else
        out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // One whole UTF-8 sequence, shortest form, no surrogate, at most U+10FFFF.
    const std::size_t length = byte >= 0xf8 ? 0 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    // The lead byte gives its low 3, 4 or 5 bits; each continuation byte below adds 6 more.
    unsigned code = length == 4 ? byte & 7u : length == 3 ? byte & 15u : byte & 31u;
    // The bounds test comes first, so a sequence cut off by the end of the text is never read past
    // it.
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xc0) == 0x80;
      code = code << 6 | (next & 0x3fu);
    }
    // Smallest code point that needs each length, indexed by length. The bytes C0 AF decode to
    // 0x2F, below the 0x80 that two bytes require, so they are refused as overlong.
    static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    whole = whole && code >= kLeast[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    // C1 controls steer a terminal as C0 ones do.
    if (!whole || (code >= 0x80 && code < 0xa0)) {
      escape(byte);
      if (whole)
        for (std::size_t k = 1; k < length; ++k) escape(static_cast<unsigned char>(text[i + k]));
      // A valid C1 control is escaped whole (U+0085 gives \xc2\x85). After a broken sequence only
      // one byte is skipped, so a valid character starting at the next byte is still recognised.
      i += whole ? length : 1;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

namespace {

// The object of an experiment file of `program`; none for an empty file.
std::optional<JsonValue> ReadRoot(const std::string& path, std::string_view program) {
  // The overload taking an error code does not throw; a path that cannot be examined falls through
  // to the open below, which reports it.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw ExperimentFileError("it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ExperimentFileError("it cannot be read");
  std::string text;
  char buffer[65536];
  // The last block is usually short: read() then fails, but gcount() still tells how many bytes
  // arrived, and they must be kept.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked per block, so an oversized file is given up at most one buffer past the limit
    // instead of being loaded whole.
    if (text.size() > kExperimentFileMaxBytes) throw ExperimentFileError("it is too large");
  }
  if (in.bad()) throw ExperimentFileError("it cannot be read");
  if (text.empty()) return std::nullopt;
  Outcome<JsonValue> root = ParseJson(text);
  if (!root) throw ExperimentFileError("it is not JSON (" + root.message() + ")");
  const JsonFields fields(*root, "");
  const std::string owner = fields.String("program");
  if (owner != program) throw ExperimentFileError("it was written by " + Printable(owner));
  // The value is dropped; the call is there to refuse a file whose version is missing or not a
  // string.
  fields.String("version");
  // `fields` refers to *root, so the move has to come after its last use.
  return std::move(*root);
}

}  // namespace

// `take` may throw ExperimentFileError to refuse the content. Whatever it changed before throwing
// stays changed, and exceptions of other types pass through to the caller.
Outcome<> ReadExperimentFile(const std::string& path, std::string_view program,
                             const std::function<void(const JsonValue& root)>& take) {
  try {
    const std::optional<JsonValue> root = ReadRoot(path, program);
    if (root) take(*root);
  } catch (const ExperimentFileError& e) {
    return Failure(ExperimentFileMessage(path, program, e.what()));
  }
  return {};
}

std::string ExperimentFileMessage(const std::string& path, std::string_view program, const std::string& why) {
  return "The file \"" + Printable(FileName(path)) + "\" is not an experiment of " + std::string(program) +
         ": " + why + ".";
}

// Opens no object itself: the caller begins it before and ends it after adding its own members.
void WriteExperimentHead(JsonWriter& json, std::string_view program, std::string_view version,
                         std::string_view experiment, int mode, std::uint32_t seed) {
  json.Key("program").String(program);
  json.Key("version").String(version);
  json.Key("experiment").String(experiment);
  json.Key("mode").Int(mode);
  json.Key("seed").Int(seed);
}

JsonFields::JsonFields(const JsonValue& object, std::string path) : object_(object), path_(std::move(path)) {
  if (object.type != JsonValue::Type::Object)
    throw ExperimentFileError((path_.empty() ? std::string("the file") : path_) + " is not an object");
}

void JsonFields::Fail(std::string_view key, const std::string& what) const {
  throw ExperimentFileError(Member(path_, key) + " " + what);
}

// The reference returned points into the parsed tree. Fail never returns, so `value` is not null
// past the first check.
const JsonValue& JsonFields::Get(std::string_view key, JsonValue::Type type) const {
  const JsonValue* value = object_.Find(key);
  if (value == nullptr) Fail(key, "is missing");
  if (value->type != type)
    Fail(key, std::string("must be ") + JsonTypeName(type) + ", not " + JsonTypeName(value->type));
  return *value;
}

int JsonFields::Int(std::string_view key, long long lo, long long hi) const {
  const double v = Get(key, JsonValue::Type::Number).number;
  // The range is tested on the double before the cast, since converting an out-of-range double to
  // int is undefined. lo and hi must therefore themselves fit an int.
  if (v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi))
    Fail(key, "must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

double JsonFields::Number(std::string_view key) const { return Get(key, JsonValue::Type::Number).number; }

double JsonFields::Number(std::string_view key, double lo, double hi) const {
  const double v = Number(key);
  // Written as a negated "inside" test so that a NaN, which fails every comparison, is refused as
  // well.
  if (!(v >= lo && v <= hi)) Fail(key, "must lie from " + ShortestNumber(lo) + " to " + ShortestNumber(hi));
  return v;
}

std::uint32_t JsonFields::State(std::string_view key) const {
  const double v = Get(key, JsonValue::Type::Number).number;
  // fmod by 2 leaves 1 for an odd number: 7 passes, 6 leaves 0 and is refused.
  if (v != std::floor(v) || v < 1.0 || v > 4294967295.0 || std::fmod(v, 2.0) != 1.0)
    Fail(key, "must be an odd integer from 1 to 4294967295");
  return static_cast<std::uint32_t>(v);
}

std::uint64_t JsonFields::Draws(std::string_view key) const {
  // Only absence gives 0; a member that is present with a wrong type or value is still refused.
  if (!Has(key)) return 0;
  // Whole numbers are exact in a double up to 2^53, far beyond any run.
  const double v = Get(key, JsonValue::Type::Number).number;
  if (v != std::floor(v) || v < 0.0 || v > 9007199254740992.0)
    Fail(key, "must be a whole number from 0 to 2^53");
  return static_cast<std::uint64_t>(v);
}

std::string JsonFields::String(std::string_view key) const { return Get(key, JsonValue::Type::String).text; }

std::string JsonFields::Line(std::string_view key, std::size_t maxBytes) const {
  std::string text = String(key);
  if (text.empty() || text.size() > maxBytes)
    Fail(key, "must hold 1 to " + std::to_string(maxBytes) + " bytes");
  // As unsigned char, the bytes of UTF-8 characters (0x80 and up) pass; as signed values they
  // would be negative and count as below 0x20.
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f) Fail(key, "must be one line without control characters");
  return text;
}

std::vector<double> JsonFields::Numbers(std::string_view key, std::size_t maxCount) const {
  const JsonValue& value = Get(key, JsonValue::Type::Array);
  if (!value.IsNumberArray()) Fail(key, "must hold numbers only");
  if (value.numbers.size() > maxCount) Fail(key, "has more than " + std::to_string(maxCount) + " numbers");
  return value.numbers;
}

std::vector<double> JsonFields::Numbers(std::string_view key, std::size_t count, double lo, double hi) const {
  const JsonValue& value = Get(key, JsonValue::Type::Array);
  if (!value.IsNumberArray()) Fail(key, "must hold numbers only");
  // The length must match exactly, so a caller may index the result up to `count`.
  if (value.numbers.size() != count) Fail(key, "must hold " + std::to_string(count) + " numbers");
  const std::vector<double>& numbers = value.numbers;
  for (double v : numbers)
    if (!(v >= lo && v <= hi))
      Fail(key, "must hold numbers from " + ShortestNumber(lo) + " to " + ShortestNumber(hi));
  return numbers;
}

JsonFields JsonFields::Object(std::string_view key) const {
  return JsonFields(Get(key, JsonValue::Type::Object), Member(path_, key));
}

void WriteSetting(JsonWriter& json, const FieldRow& row, double value) {
  json.Key(row.key);
  if (row.type == FieldType::Double)
    json.Number(value);
  else
    json.Int(static_cast<long long>(value));
}

// An edit row is read as a number, any other row as an index into its choices: with three
// choiceIds, 0 to 2 are accepted. Either way the row's own Admits has the last word.
double TakeSetting(const JsonFields& object, const FieldRow& row, std::string_view refusedBy) {
  double value = 0.0;
  if (row.IsEdit()) {
    value = object.Number(row.key);
    if (row.type == FieldType::Int && value != std::floor(value))
      object.Fail(row.key, "must be an integer from " + row.RangeText());
  } else {
    value = object.Int(row.key, 0, static_cast<long long>(row.choiceIds.size()) - 1);
  }
  if (!row.Admits(value))
    object.Fail(row.key, "is refused by " + std::string(refusedBy) + " (\"" + row.RangeMessage() + "\")");
  return value;
}

std::string StoredSetting(const FieldRow& row, double value) {
  return row.type == FieldType::Double ? ShortestNumber(value)
                                       : std::to_string(static_cast<long long>(value));
}

Outcome<double> ReadStoredSetting(const FieldRow& row, std::string_view text) {
  // A number and nothing else, read as a member of an object of its own: one
  // reading, the file's.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
    return Failure("not a number");
  // The allowed characters include no quote, comma or brace, so the text cannot add a second
  // member. Key "alpha" with text "0.05" becomes {"alpha":0.05}; a malformed mix such as "1-2" is
  // left for ParseJson to refuse.
  const Outcome<JsonValue> root = ParseJson("{\"" + std::string(row.key) + "\":" + std::string(text) + "}");
  if (!root) return Failure("not a value: " + root.message());
  try {
    return TakeSetting(JsonFields(*root, "settings"), row, "its dialog");
  } catch (const ExperimentFileError& refused) {
    return Failure(refused.what());
  }
}

std::string ShortestNumber(double value) {
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
  // error code is not consulted. to_chars writes no terminating zero, hence the string is built
  // from the end pointer.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}
