// What the two programs' experiment files and data exports share: the file's
// envelope (program, version, experiment, seed, random state), typed reading
// of its members with messages that name them, the dialogs' own checks of a
// value read from a file, and the cells of a CSV export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/json_reader.h"

class JsonWriter;

// Larger files are not experiments of these programs.
inline constexpr std::size_t kExperimentFileMaxBytes = std::size_t{64} << 20;

// Why a file could not be taken: the member and what is wrong with it.
class ExperimentFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads and parses `path` and checks that it is an object of `program`. False
// for an empty file (which older versions wrote and which opens as nothing).
// Throws ExperimentFileError.
bool ReadExperimentFile(const std::string& path, std::string_view program, JsonValue& root);

// The message shown for a file that was refused.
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

// The controls of a dialog without a window, for checking values read from a
// file exactly as the dialog's OK checks them.
class StoredControls : public Controls {
 public:
  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override { texts_[id] = text; }
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override { checks_[id] = checked; }
  void ShowWarning(const std::string& text) override { warning_ = text; }
  void FocusAndSelectAll(int id) override { focus_ = id; }

  // An edit field showing the shortest text of the value, which reads back
  // to the same double.
  void SetNumber(int id, double value);
  const std::string& warning() const { return warning_; }
  int focus() const { return focus_; }

 private:
  std::map<int, std::string> texts_;
  std::map<int, bool> checks_;
  std::string warning_;
  int focus_ = kIdStatic;
};

// Shortest digits that read back to the same double, with a decimal point
// whatever the locale.
std::string ShortestNumber(double value);

// A CSV export: "name,value" header lines, a blank line, then the table.
class CsvTable {
 public:
  void Header(std::string_view name, std::string_view value);
  void Header(std::string_view name, double value) { Header(name, ShortestNumber(value)); }
  void Columns(std::initializer_list<std::string_view> names);
  void Row(std::initializer_list<std::string> cells);
  const std::string& str() const { return out_; }

 private:
  void Cell(std::string_view text, bool first);
  std::string out_;
  bool table_ = false;
};
