// The one skeleton of both programs' command lines. A program supplies only
// its tables: subcommands with their dialog fields, how to run one on its
// document, and how its results read. The skeleton does the rest the same
// way for both: parsing, strict values, help, seeding, charts, output and
// exit codes (0 done, 1 the experiment or a file could not be completed,
// 2 a refused command line, with nothing written).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ks_band.h"
#include "platform/fields.h"
#include "platform/json_writer.h"
#include "platform/surface.h"
#include "shell/cli/cli_host.h"
#include "shell/cli/command_line.h"

// A chart's 95% band as --band's JSON object "band" carries it.
struct CliBand {
  std::string interval;   // what kind of interval
  std::vector<double> x;  // where each point lies, where the object names it
  std::vector<double> lower, upper;
  int points = 0, outside = 0;
  // A P-levels curve's band is simultaneous: "kind" "simultaneous", with its
  // half-width, D and its p-value. Without it the band is pointwise.
  std::optional<CurveBand> simultaneous;
};

// One experiment on its document, as the command line runs it.
class CliRun {
 public:
  virtual ~CliRun() = default;
  // A setting of the subcommand's table: the document's confirmed value,
  // until an option sets it; after Run, the value the run took.
  virtual double Setting(const FieldRow& field) const = 0;
  // An option's value, already taken as the dialog takes it.
  virtual void SetSetting(const FieldRow& field, double value) = 0;
  // Confirms the settings on the document, as OK does, and runs the experiment.
  virtual void Run() = 0;
  // The text of a refused merge, empty when the experiment completed.
  virtual std::string Refusal() const { return {}; }
  // The result keys of the JSON object, after "settings" (and "error").
  virtual void JsonResults(JsonWriter& json) const = 0;
  // The uniforms the run drew, for the JSON "draws", when the document counts them.
  virtual std::optional<std::uint64_t> Draws() const { return std::nullopt; }
  // Writes the experiment file the window's Save writes.
  virtual Outcome<> Save(const std::string& path) const = 0;
  // The plain summary, with the seed the run started from.
  virtual std::string Summary(std::uint32_t seed) const = 0;
  // Paints what the view would show.
  virtual void Paint(Surface& surface) = 0;
  // With --band: the chart shows the band, the JSON object carries its
  // interval under "band" and the summary ends with the view's note.
  virtual std::optional<CliBand> Band() const { return std::nullopt; }
  virtual std::string BandNote() const { return {}; }
  bool showBand = false;
};

// The settings of one experiment as a CliRun holds them, reached through
// the rows of their table.
template <class Settings>
class CliSettings {
 public:
  explicit CliSettings(const Settings& start) : value(start) {}
  double Get(const FieldRow& row) const { return RowOf(Settings::EditFields(), row)->Value(value); }
  void Set(const FieldRow& row, double v) { RowOf(Settings::EditFields(), row)->Set(value, v); }
  // The rows, in the order of the table.
  static std::vector<const FieldRow*> Rows() {
    std::vector<const FieldRow*> rows;
    for (const EditField<Settings>& row : Settings::EditFields()) rows.push_back(&row);
    return rows;
  }
  Settings value;
};

struct CliSubcommand {
  std::string name;
  std::string help;
  std::vector<const FieldRow*> fields;                     // its settings' rows, in the table's order
  std::function<std::unique_ptr<CliRun>(CliHost&)> start;  // a fresh document
};

struct CliProgram {
  std::string name;  // "Dunmere"
  std::vector<CliSubcommand> subcommands;
  Size defaultChartSize;
  std::string helpNote;        // printed after the options
  std::string bandHelp;        // --band's help, as this program has the band
  std::function<void()> seed;  // the random state when --seed is not given
  // Opens the window with argc and argv and the experiment file to show ("" for
  // none); empty in a build without a window.
  std::function<int(int, char**, const std::string&)> openWindow;
  // The window's own options (each takes a value) and their help; the window
  // reads them itself.
  std::function<bool(std::string_view)> isWindowOption;
  std::string windowOptionsHelp;

  // What --version prints: "Dunmere 1.1".
  std::string Version() const { return name + " " + SIM_VERSION; }
};

// Removes the first argument that is neither an option nor an option's value
// and returns it: the experiment file the window opens. "" when there is none,
// or when that argument is a bare word naming no file (a mistyped subcommand).
std::string TakeFileArgument(std::vector<std::string>& args);

// Each executable's own table, which it makes in MakeThisProgram; made once.
CliProgram MakeThisProgram();
inline const CliProgram& ThisProgram() {
  static const CliProgram program = MakeThisProgram();
  return program;
}

// The options and subcommands of a program as the parser takes them.
std::vector<OptionInfo> OptionsOf(const CliProgram& program);
std::vector<SubcommandInfo> SubcommandsOf(const CliProgram& program);

// What --help prints, and its closing paragraph on the exit codes.
std::string HelpText(const CliProgram& program);
std::string_view ExitCodesHelp();

// The whole program: the window without arguments (or with only --seed and
// --threads), one experiment otherwise. Returns the exit code.
int RunProgram(const CliProgram& program, int argc, char** argv);

// Writes text to standard output and flushes it; a failure prints
// "<program>: write error: <reason>" on standard error. False on failure.
bool WriteOutput(const std::string& program, const std::string& text);
