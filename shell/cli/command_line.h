// Command-line parsing shared by both programs: a subcommand, then options
// as "--name value" or "--name=value".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "platform/surface.h"

struct OptionInfo {
  std::string name;  // without the leading dashes
  bool takesValue = true;
  std::string help;  // one line: meaning, range, default
};

struct SubcommandInfo {
  std::string name;
  std::string help;
  std::vector<std::string> options;  // the names of OptionInfo entries it accepts
};

struct ParsedArgs {
  std::string subcommand;
  std::map<std::string, std::string> values;  // option -> text ("" for flags)
  std::vector<std::string> given;             // options in the order given
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  const std::string* Value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

// Options every subcommand takes.
const std::vector<OptionInfo>& CommonOptions();
// The same with --band's help replaced by bandHelp, when one is given.
std::vector<OptionInfo> CommonOptionsWith(std::string_view bandHelp);

// A command line that cannot be run fails with the message that is printed
// with the usage hint (exit code 2): an unknown subcommand or option, a
// missing value or an option given twice.
Outcome<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                              const std::vector<SubcommandInfo>& subcommands,
                              const std::vector<OptionInfo>& options);

struct CommonSettings {
  std::optional<std::uint32_t> seed;  // already made odd
  bool json = false;
  bool band = false;  // --band: the 95% band on the chart, in the JSON and the summary
  std::string chartPath;
  Size chartSize;
  std::string savePath;  // --save: the experiment file
  int threads = 0;       // 0: the CPUs the process may use
};

// Reads and checks --seed, --json, --chart, --chart-size, --save and
// --threads; a refused value fails with a message naming the option.
Outcome<CommonSettings> ReadCommon(const ParsedArgs& args, Size defaultChartSize);

// The strict forms of values on the command line, the whole text used: an
// optional sign and decimal digits; a decimal number with an optional
// exponent. No blanks, hex, inf, nan, comma or trailing characters. The
// value is read as the dialog's fields read it (an integer beyond the int
// range saturates, a number beyond the double range is infinite or 0), so a
// range check then refuses it. Nothing when the text is not of the form.
std::optional<int> StrictInteger(std::string_view text);
std::optional<double> StrictNumber(std::string_view text);
inline bool IsStrictInteger(std::string_view text) { return StrictInteger(text).has_value(); }
inline bool IsStrictNumber(std::string_view text) { return StrictNumber(text).has_value(); }

// The usage, the subcommands and the options with their help lines.
// bandHelp, when given, replaces --band's common help with the program's own.
std::string UsageText(const std::string& program, const std::vector<SubcommandInfo>& subcommands,
                      const std::vector<OptionInfo>& options, std::string_view bandHelp = {});
