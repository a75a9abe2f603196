/*
 * Parses a command line in two stages and prints the matching usage text. ParseArgs checks the
 * structure: which subcommand, which options it accepts, whether each has its value and appears
 * once; it keeps the values as text. ReadCommon then converts and range-checks the common ones,
 * while a subcommand's own values are left to the caller, who can use StrictInteger and
 * StrictNumber. CommonOptions is the one table behind both parsing and help, and refusals come
 * back as failures with a message, not as exceptions.
 */
#include "shell/cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/uniform.h"
#include "platform/dialog.h"

const std::vector<OptionInfo>& CommonOptions() {
  // Built once and returned by reference, so the pointers FindOption takes from it stay valid. The
  // order here is the order in the help.
  static const std::vector<OptionInfo> options = {
      {"seed", true, "initial random state S (0 to 4294967295; an even S is made odd)"},
      {"json", false, "print the result as one JSON object"},
      {"chart", true, "also render the chart the window would show to FILE (.png, .svg or .pdf)"},
      {"chart-size", true, "size of the rendered chart as WxH pixels (each 1 to 10000)"},
      {"band", false, "draw the 95% band of P-levels and Power on the chart; the JSON and summary give it"},
      {"save", true, "also write the experiment to FILE, the file the window's Open reads"},
      {"threads", true,
       "threads for the experiments (1 to 1024; default the CPUs the process may use, and no more run at "
       "once)"},
      {"help", false, "print this help and exit"},
      {"version", false, "print the version and exit"},
  };
  return options;
}

std::vector<OptionInfo> CommonOptionsWith(std::string_view bandHelp) {
  // Works on a copy, so the shared table keeps its common wording.
  std::vector<OptionInfo> options = CommonOptions();
  for (OptionInfo& o : options)
    if (o.name == "band" && !bandHelp.empty()) o.help = bandHelp;
  return options;
}

namespace {

// Common options are searched first, so a program's option of the same name would not be found.
// The result points into one of the two tables and lives as long as that table.
const OptionInfo* FindOption(const std::vector<OptionInfo>& options, const std::string& name) {
  for (const auto& o : CommonOptions())
    if (o.name == name) return &o;
  for (const auto& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

bool IsCommon(const std::string& name) {
  const auto& common = CommonOptions();
  return std::any_of(common.begin(), common.end(), [&](const OptionInfo& o) { return o.name == name; });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `i` on; returns how many.
std::size_t Digits(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i - start;
}

// A strict integer in [lo, hi], or the message naming the option.
Outcome<long long> StrictInRange(const std::string& option, const std::string& text, long long lo,
                                 long long hi) {
  // Used for the form alone. The int it reads saturates and could not hold a seed such as
  // 4294967295, so the digits are read again below as long long.
  if (!IsStrictInteger(text)) return Failure("--" + option + ": " + std::string(kEnterInteger));
  const bool negative = text.front() == '-';
  long long magnitude = 0;
  for (char c : text) {
    // Capped at hi + 1, which is enough to fail the range check and keeps long input from
    // overflowing. With hi 1024, "99999" goes 9, 99, 999, 1025, 1025 and is refused.
    if (IsDigit(c)) magnitude = std::min(magnitude * 10 + (c - '0'), hi + 1);
  }
  // "-0" becomes 0 and passes when lo is 0; "-5" stays negative and is refused.
  const long long value = negative ? -magnitude : magnitude;
  if (value < lo || value > hi) {
    return Failure("--" + option + ": Please enter an integer between " + std::to_string(lo) + " and " +
                   std::to_string(hi) + ".");
  }
  return value;
}

}  // namespace

namespace {

// The text starts as a strict value does: no blank, no other sign of leniency.
bool StartsStrictly(std::string_view text) {
  return !text.empty() && (IsDigit(text[0]) || text[0] == '+' || text[0] == '-' || text[0] == '.');
}

}  // namespace

std::optional<int> StrictInteger(std::string_view text) {
  std::size_t used = 0;
  // The first character is checked before the scan, so leading blanks and words are refused
  // whatever the scanner itself would accept.
  const std::optional<int> value = StartsStrictly(text) ? ScanInt(text, &used) : std::nullopt;
  // The scan must reach the end of the text; a number with something after it is no value.
  if (!value || used != text.size()) return std::nullopt;
  return value;
}

std::optional<double> StrictNumber(std::string_view text) {
  std::size_t used = 0;
  const std::optional<double> value = StartsStrictly(text) ? ScanDouble(text, &used) : std::nullopt;
  if (!value || used != text.size()) return std::nullopt;
  return value;
}

Outcome<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                              const std::vector<SubcommandInfo>& subcommands,
                              const std::vector<OptionInfo>& options) {
  ParsedArgs parsed;
  std::size_t i = 0;
  const SubcommandInfo* sub = nullptr;
  // A subcommand can stand only in first place. When the first argument starts with "--", sub
  // stays null and just the common options are allowed.
  if (i < args.size() && args[i].rfind("--", 0) != 0) {
    for (const auto& s : subcommands)
      if (s.name == args[i]) sub = &s;
    if (sub == nullptr) return Failure("unknown subcommand '" + args[i] + "'");
    parsed.subcommand = sub->name;
    ++i;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Refuses later bare words and a lone "--".
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) return Failure("unexpected argument '" + arg + "'");
    std::string name = arg.substr(2);
    // Optional, so that "--save=" (an empty value) differs from "--save" with no value yet.
    std::optional<std::string> value;
    // Split at the first '=', so the value may itself contain one.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionInfo* known = FindOption(options, name);
    // An option in the table is not enough: the chosen subcommand must list it, unless it is
    // common.
    const bool allowed =
        known != nullptr &&
        (IsCommon(name) ||
         (sub != nullptr && std::find(sub->options.begin(), sub->options.end(), name) != sub->options.end()));
    if (!allowed) {
      return Failure("unknown option --" + name + (sub ? " for " + sub->name : std::string()));
    }
    if (known->takesValue && !value) {
      if (i + 1 >= args.size()) return Failure("option --" + name + " needs a value");
      // The next argument is taken as it stands, even with a leading dash, so negative numbers can
      // be given.
      value = args[++i];
    }
    if (!known->takesValue && value) return Failure("option --" + name + " takes no value");
    // Tested before storing, as the map would otherwise let the second value replace the first.
    if (parsed.Has(name)) return Failure("option --" + name + " given twice");
    parsed.values[name] = value.value_or("");
    parsed.given.push_back(name);
  }
  return parsed;
}

Outcome<CommonSettings> ReadCommon(const ParsedArgs& args, Size defaultChartSize) {
  CommonSettings s;
  s.json = args.Has("json");
  s.band = args.Has("band");
  s.chartSize = defaultChartSize;
  if (const std::string* v = args.Value("seed")) {
    const Outcome<long long> seed = StrictInRange("seed", *v, 0, 4294967295LL);
    if (!seed) return Failure(seed.message());
    // The range check above makes the cast to 32 bits exact.
    s.seed = OddSeed(static_cast<std::uint32_t>(*seed));
  }
  if (const std::string* v = args.Value("threads")) {
    const Outcome<long long> threads = StrictInRange("threads", *v, 1, 1024);
    if (!threads) return Failure(threads.message());
    s.threads = static_cast<int>(*threads);
  }
  if (const std::string* v = args.Value("chart-size")) {
    const auto x = v->find('x');
    const auto whole = [](std::string_view part) {
      std::size_t i = 0;
      // At most five digits, which is enough for 10000 and keeps std::stoi from overflowing.
      return Digits(part, i) > 0 && i == part.size() && part.size() <= 5;
    };
    // Both stay 0 unless both parts are whole numbers, so the range check also catches malformed
    // text. "745x405" gives 745 and 405; "100x" leaves 0 and 0.
    int w = 0, h = 0;
    if (x != std::string::npos && whole(std::string_view(*v).substr(0, x)) &&
        whole(std::string_view(*v).substr(x + 1))) {
      w = std::stoi(v->substr(0, x));
      h = std::stoi(v->substr(x + 1));
    }
    if (w < 1 || w > 10000 || h < 1 || h > 10000)
      return Failure("--chart-size: give the size as WxH, each between 1 and 10000, e.g. 745x405");
    s.chartSize = {w, h};
  }
  if (const std::string* v = args.Value("chart")) {
    const auto dot = v->rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : v->substr(dot + 1);
    // Just the copy of the ending is lowered: "A.PNG" is accepted and keeps its name. The unsigned
    // char matters because tolower is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != "png" && ext != "svg" && ext != "pdf")
      return Failure("--chart: the file name must end in .png, .svg or .pdf");
    s.chartPath = *v;
  }
  if (const std::string* v = args.Value("save")) {
    // An empty savePath means that no file was asked for, so an empty name must be refused here or
    // it would be ignored.
    if (v->empty()) return Failure("--save: give the name of the file to write");
    s.savePath = *v;
  }
  return s;
}

std::string UsageText(const std::string& program, const std::vector<SubcommandInfo>& subcommands,
                      const std::vector<OptionInfo>& options, std::string_view bandHelp) {
  std::string text = "Usage: " + program + " [SUBCOMMAND [OPTIONS]]\n";
  text += "With no subcommand the window opens (--seed and --threads apply there too).\n\nSubcommands:\n";
  for (const auto& s : subcommands) {
    text += "  " + s.name + "\n      " + s.help + "\n      options:";
    for (const auto& o : s.options) text += " --" + o;
    text += "\n";
  }
  text += "\nOptions:\n";
  auto add = [&](const OptionInfo& o) {
    std::string left = "  --" + o.name + (o.takesValue ? " VALUE" : "");
    // Pads short names so the help texts line up: "  --seed VALUE" has 14 characters and grows to
    // 24. Longer names push their help to the right.
    if (left.size() < 24) left.resize(24, ' ');
    text += left + " " + o.help + "\n";
  };
  // The program's own options come before the common ones.
  for (const auto& o : options) add(o);
  for (const auto& o : CommonOptionsWith(bandHelp)) add(o);
  return text;
}
