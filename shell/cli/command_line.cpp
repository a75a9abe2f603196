#include "shell/cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/uniform.h"

const std::vector<OptionSpec>& CommonOptions() {
  static const std::vector<OptionSpec> options = {
      {"seed", true, "initial random state S (0 to 4294967295; an even S is made odd)"},
      {"json", false, "print the result as one JSON object"},
      {"chart", true, "also render the chart the window would show to FILE (.png, .svg or .pdf)"},
      {"chart-size", true, "size of the rendered chart as WxH pixels (each 1 to 10000)"},
      {"threads", true, "threads for the experiments (1 to 1024; default all hardware threads)"},
      {"help", false, "print this help and exit"},
      {"version", false, "print the version and exit"},
  };
  return options;
}

namespace {

const OptionSpec* FindOption(const std::vector<OptionSpec>& options, const std::string& name) {
  for (const auto& o : CommonOptions())
    if (o.name == name) return &o;
  for (const auto& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

bool IsCommon(const std::string& name) {
  const auto& common = CommonOptions();
  return std::any_of(common.begin(), common.end(), [&](const OptionSpec& o) { return o.name == name; });
}

// A whole decimal number in [lo, hi]; nothing for any other text.
std::optional<long long> WholeNumber(const std::string& text, long long lo, long long hi) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const long long v = std::stoll(text);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<SubcommandSpec>& subcommands,
                     const std::vector<OptionSpec>& options) {
  ParsedArgs parsed;
  std::size_t i = 0;
  const SubcommandSpec* sub = nullptr;
  if (i < args.size() && args[i].rfind("--", 0) != 0) {
    for (const auto& s : subcommands)
      if (s.name == args[i]) sub = &s;
    if (sub == nullptr) throw UsageError("unknown subcommand '" + args[i] + "'");
    parsed.subcommand = sub->name;
    ++i;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) throw UsageError("unexpected argument '" + arg + "'");
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* known = FindOption(options, name);
    const bool allowed = known != nullptr && (IsCommon(name) || (sub != nullptr && std::find(sub->options.begin(),
                                                                                             sub->options.end(),
                                                                                             name) != sub->options.end()));
    if (!allowed) {
      throw UsageError("unknown option --" + name + (sub ? " for " + sub->name : std::string()));
    }
    if (known->takesValue && !value) {
      if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
      value = args[++i];
    }
    if (!known->takesValue && value) throw UsageError("option --" + name + " takes no value");
    if (parsed.Has(name)) throw UsageError("option --" + name + " given twice");
    parsed.values[name] = value.value_or("");
    parsed.given.push_back(name);
  }
  return parsed;
}

CommonSettings ReadCommon(const ParsedArgs& args, Size defaultChartSize) {
  CommonSettings s;
  s.json = args.Has("json");
  s.chartSize = defaultChartSize;
  if (const std::string* v = args.Value("seed")) {
    const auto seed = WholeNumber(*v, 0, 4294967295LL);
    if (!seed) throw UsageError("--seed: Please enter an integer between 0 and 4294967295.");
    s.seed = OddSeed(static_cast<std::uint32_t>(*seed));
  }
  if (const std::string* v = args.Value("threads")) {
    const auto threads = WholeNumber(*v, 1, 1024);
    if (!threads) throw UsageError("--threads: Please enter an integer between 1 and 1024.");
    s.threads = static_cast<int>(*threads);
  }
  if (const std::string* v = args.Value("chart-size")) {
    const auto x = v->find('x');
    const auto w = x == std::string::npos ? std::nullopt : WholeNumber(v->substr(0, x), 1, 10000);
    const auto h = x == std::string::npos ? std::nullopt : WholeNumber(v->substr(x + 1), 1, 10000);
    if (!w || !h) throw UsageError("--chart-size: give the size as WxH, each between 1 and 10000, e.g. 745x405");
    s.chartSize = {static_cast<int>(*w), static_cast<int>(*h)};
  }
  if (const std::string* v = args.Value("chart")) {
    const auto dot = v->rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : v->substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != "png" && ext != "svg" && ext != "pdf")
      throw UsageError("--chart: the file name must end in .png, .svg or .pdf");
    s.chartPath = *v;
  }
  return s;
}

std::string UsageText(const std::string& program, const std::vector<SubcommandSpec>& subcommands,
                      const std::vector<OptionSpec>& options) {
  std::string text = "Usage: " + program + " [SUBCOMMAND [OPTIONS]]\n";
  text += "With no subcommand the window opens (--seed and --threads apply there too).\n\nSubcommands:\n";
  for (const auto& s : subcommands) {
    text += "  " + s.name + "\n      " + s.help + "\n      options:";
    for (const auto& o : s.options) text += " --" + o;
    text += "\n";
  }
  text += "\nOptions:\n";
  auto add = [&](const OptionSpec& o) {
    std::string left = "  --" + o.name + (o.takesValue ? " VALUE" : "");
    if (left.size() < 24) left.resize(24, ' ');
    text += left + " " + o.help + "\n";
  };
  for (const auto& o : options) add(o);
  for (const auto& o : CommonOptions()) add(o);
  text += "\nA refused value exits with code 2 and writes nothing.\n";
  return text;
}
