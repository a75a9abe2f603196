// What the two programs' experiment files and data exports share: the file's
// envelope (program, version, experiment, seed, random state), typed reading
// of its members with messages that name them, settings read and written
// through their field tables.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/outcome.h"
#include "platform/fields.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"

// Larger files are not experiments of these programs.
inline constexpr std::size_t kExperimentFileMaxBytes = std::size_t{64} << 20;

// Reads and parses `path`, checks that it is an object of `program` and hands
// the object to `take`, which reads it through JsonFields and ReadSettings.
// The refusal names the file and what it or `take` found wrong with it
// (ExperimentFileMessage). `take` is not called for an empty file, which
// older versions wrote and which opens as nothing.
Outcome<> ReadExperimentFile(const std::string& path, std::string_view program,
                             const std::function<void(const JsonValue& root)>& take);

// The message shown for a file that was refused.
// The text as it may be shown on a terminal or in a message: control bytes,
// backslashes and bytes that are not UTF-8 as \xNN, the rest as it is.
std::string Printable(std::string_view text);

std::string ExperimentFileMessage(const std::string& path, std::string_view program, const std::string& why);

// "program", "version", "experiment", "mode" and "seed", the first members of every file.
void WriteExperimentHead(JsonWriter& json, std::string_view program, std::string_view version,
                         std::string_view experiment, int mode, std::uint32_t seed);

// The members of one object read with their types and ranges checked; every
// failure throws ExperimentFileError naming the member ("settings.p").
class JsonFields {
 public:
  JsonFields(const JsonValue& object, std::string path);

  const JsonValue& Get(std::string_view key, JsonValue::Type type) const;
  bool Has(std::string_view key) const { return object_.Find(key) != nullptr; }
  int Int(std::string_view key, long long lo, long long hi) const;
  double Number(std::string_view key) const;
  double Number(std::string_view key, double lo, double hi) const;
  // A random state: odd, as every state of the generator is.
  std::uint32_t State(std::string_view key) const;
  std::string String(std::string_view key) const;
  // A line a window shows (a legend's label): 1 to `maxBytes` bytes, no control character.
  std::string Line(std::string_view key, std::size_t maxBytes) const;
  // The uniforms a run drew: a whole number, 0 when the member is missing
  // (files written before runs counted them).
  std::uint64_t Draws(std::string_view key) const;
  // An array of exactly `count` numbers, each within [lo, hi].
  std::vector<double> Numbers(std::string_view key, std::size_t count, double lo, double hi) const;
  // An array of numbers of any length up to `maxCount`.
  std::vector<double> Numbers(std::string_view key, std::size_t maxCount) const;
  JsonFields Object(std::string_view key) const;
  [[noreturn]] void Fail(std::string_view key, const std::string& what) const;

 private:
  const JsonValue& object_;
  std::string path_;
};

// One setting under its row's JSON key: a number, or an integer (a choice as
// its index).
void WriteSetting(JsonWriter& json, const FieldRow& row, double value);

// Settings as an object of their table's keys, in the table's order.
template <class Owner>
void WriteSettings(JsonWriter& json, std::span<const EditField<Owner>> table, const Owner& settings);

// Settings from JSON members under their table's keys, each taken as its
// dialog's OK takes it: a value OK refuses, or that a change handler would
// alter, throws ExperimentFileError naming the member, `refusedBy` and the
// range ("settings.alpha is refused by the Settings dialog (\"Please enter a
// number between 0 and 1.\")"). `objectOf` gives the object that holds a
// row's member, or nullptr where the file keeps no such member (the row then
// keeps its value in `settings`). Numbers keep every digit the file gives.
// One setting of a row from `object`, checked as ReadSettings checks it.
double TakeSetting(const JsonFields& object, const FieldRow& row, std::string_view refusedBy);

template <class Owner>
Owner ReadSettings(std::span<const EditField<Owner>> table, Owner settings,
                   const std::function<const JsonFields*(const FieldRow&)>& objectOf,
                   std::string_view refusedBy) {
  for (const EditField<Owner>& row : table) {
    const JsonFields* held = objectOf(row);
    if (held == nullptr) continue;
    row.Set(settings, TakeSetting(*held, row, refusedBy));
  }
  return settings;
}

// A setting kept outside a file (the window's settings between runs) as the
// text of its value in a file, and read back as a file's member is read: a
// text that a file could not hold there is refused.
std::string StoredSetting(const FieldRow& row, double value);
Outcome<double> ReadStoredSetting(const FieldRow& row, std::string_view text);

// Each setting of a table under its key, as StoredSetting writes it.
template <class Owner>
std::vector<std::pair<std::string, std::string>> StoredSettings(std::span<const EditField<Owner>> table,
                                                                const Owner& settings) {
  std::vector<std::pair<std::string, std::string>> stored;
  for (const EditField<Owner>& row : table)
    stored.emplace_back(row.key, StoredSetting(row, row.Value(settings)));
  return stored;
}

// `settings` with each stored value that reads back; a key that `lookup`
// has not, or whose text is refused, keeps its value.
template <class Owner>
Owner RestoreStoredSettings(std::span<const EditField<Owner>> table, Owner settings,
                            const std::function<std::optional<std::string>(const std::string& key)>& lookup) {
  for (const EditField<Owner>& row : table) {
    const std::optional<std::string> text = lookup(row.key);
    if (!text) continue;
    const Outcome<double> value = ReadStoredSetting(row, *text);
    if (value) row.Set(settings, *value);
  }
  return settings;
}

// Shortest digits that read back to the same double, with a decimal point
// whatever the locale.
std::string ShortestNumber(double value);

template <class Owner>
void WriteSettings(JsonWriter& json, std::span<const EditField<Owner>> table, const Owner& settings) {
  json.BeginObject();
  for (const EditField<Owner>& row : table) WriteSetting(json, row, row.Value(settings));
  json.EndObject();
}
