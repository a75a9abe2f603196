#include "shell/cli/cli_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "common/threads.h"
#include "common/uniform.h"
#include "shell/cli/chart_output.h"

namespace {

constexpr const char* kExitCodes =
    "\nExit codes: 0 done; 1 the experiment was refused or a file or the output could not be written;\n"
    "2 a refused command line (nothing is written).\n";

// Every subcommand's row for an option, with the subcommand's default.
struct OptionUse {
  const CliSubcommand* subcommand;
  const FieldRow* row;
  double defaultValue;
};

std::vector<std::pair<std::string, std::vector<OptionUse>>> OptionUses(const CliProgram& program) {
  std::vector<std::pair<std::string, std::vector<OptionUse>>> uses;
  for (const CliSubcommand& sub : program.subcommands) {
    CliHost host;
    const std::unique_ptr<CliRun> fresh = sub.start(host);
    for (const FieldRow* row : sub.fields.rows) {
      auto it = uses.begin();
      while (it != uses.end() && it->first != row->option) ++it;
      if (it == uses.end()) it = uses.insert(uses.end(), {row->option, {}});
      it->second.push_back({&sub, row, fresh->Setting(*row)});
    }
  }
  return uses;
}

// "meaning (range; default d)"; where the subcommands differ, each one's
// range or default is named after it: "sample 1 to 1000000, time 1 to 100000".
std::string OptionHelp(const std::vector<OptionUse>& uses) {
  const FieldRow& first = *uses.front().row;
  bool same = true;
  for (const OptionUse& u : uses) same = same && u.row->RangeText() == first.RangeText();
  std::string values;
  if (!first.IsEdit()) {
    values = first.ChoiceWords();
  } else if (same) {
    values = first.RangeText();
  } else {
    for (const OptionUse& u : uses)
      values += (values.empty() ? "" : ", ") + u.subcommand->name + " " + u.row->RangeText();
  }
  const auto text = [](const OptionUse& u) {
    if (u.row->IsEdit()) return u.row->Text(u.defaultValue);
    const auto index = static_cast<std::size_t>(u.defaultValue);
    return index < u.row->choiceWords.size() ? std::string(u.row->choiceWords[index]) : std::string();
  };
  std::string defaults = text(uses.front());
  for (const OptionUse& u : uses) {
    if (text(u) != text(uses.front())) defaults += ", " + u.subcommand->name + " " + text(u);
  }
  return std::string(first.meaning) + " (" + values + "; default " + defaults + ")";
}

const CliSubcommand& SubcommandOf(const CliProgram& program, const std::string& name) {
  for (const CliSubcommand& s : program.subcommands)
    if (s.name == name) return s;
  throw UsageError("unknown subcommand '" + name + "'");
}

// The options given for the subcommand's fields, in the order of its table;
// a value that is not strictly an integer or a number, or a word that names
// no button, is a usage error.
std::vector<FieldEntry> EntriesOf(const CliSubcommand& sub, const ParsedArgs& args) {
  std::vector<FieldEntry> entries;
  for (const FieldRow* row : sub.fields.rows) {
    const std::string* value = args.Value(row->option);
    if (value == nullptr) continue;
    const std::string option = "--" + std::string(row->option);
    if (!row->IsEdit()) {
      const std::optional<int> button = row->ChoiceId(*value);
      if (!button) throw UsageError(option + ": give " + row->ChoiceWords());
      entries.push_back({row, {}, *button});
      continue;
    }
    const bool strict = row->type == FieldType::Int ? IsStrictInteger(*value) : IsStrictNumber(*value);
    if (!strict) throw UsageError(option + ": " + std::string(row->TypeMessage()));
    entries.push_back({row, *value, kIdStatic});
  }
  return entries;
}

std::string Json(const CliProgram& program, const CliSubcommand& sub, std::uint32_t seed, const CliRun& run) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").String(program.name);
  json.Key("experiment").String(sub.name);
  json.Key("seed").Int(seed);
  json.Key("settings").BeginObject();
  for (const FieldRow* row : sub.fields.rows) {
    json.Key(row->key);
    if (row->type == FieldType::Double)
      json.Number(run.Setting(*row));
    else
      json.Int(static_cast<long long>(run.Setting(*row)));
  }
  json.EndObject();
  const std::string refusal = run.Refusal();
  if (!refusal.empty()) json.Key("error").String(refusal);
  run.JsonResults(json);
  if (const std::optional<std::uint64_t> draws = run.Draws())
    json.Key("draws").Int(static_cast<long long>(*draws));
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

int RunExperiment(const CliProgram& program, const CliSubcommand& sub, const ParsedArgs& args,
                  const CommonSettings& common) {
  CliHost host;
  host.fields = &sub.fields;
  host.entries = EntriesOf(sub, args);
  host.showProgress = isatty(STDERR_FILENO) != 0;
  const std::unique_ptr<CliRun> run = sub.start(host);
  if (common.seed) {
    g_randomState = *common.seed;
  } else {
    program.seed();
  }
  const std::uint32_t seed = g_randomState;
  run->Run(host);
  if (host.refusal) throw UsageError(*host.refusal);

  const std::string refusal = run->Refusal();
  const std::string out = common.json       ? Json(program, sub, seed, *run)
                          : refusal.empty() ? run->Summary(seed)
                                            : std::string();
  // Every file of the run is whole before anything is printed.
  // A refused experiment writes no file: the targets stay as they were.
  if (refusal.empty() && !common.chartPath.empty()) {
    const std::string error =
        WriteChart(common.chartPath, common.chartSize, [&run](Surface& surface) { run->Paint(surface); });
    if (!error.empty()) {
      std::fprintf(stderr, "%s: --chart: %s\n", program.name.c_str(), error.c_str());
      return 1;
    }
  }
  if (refusal.empty() && !common.savePath.empty()) {
    const std::string error = run->Save(common.savePath);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: --save: %s\n", program.name.c_str(), error.c_str());
      return 1;
    }
  }
  if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
  if (const std::optional<std::uint64_t> draws = run->Draws()) {
    const std::string note = PeriodNote(*draws);
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", program.name.c_str(), note.c_str());
  }
  if (!WriteOutput(program.name, out)) return 1;
  return refusal.empty() ? 0 : 1;
}

// The arguments without the window's own options and their values.
std::vector<std::string> WithoutWindowOptions(const CliProgram& program,
                                              const std::vector<std::string>& args) {
  if (!program.isWindowOption) return args;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!program.isWindowOption(args[i])) {
      rest.push_back(args[i]);
    } else if (args[i].find('=') == std::string::npos) {
      ++i;  // its value
    }
  }
  return rest;
}

// True when the arguments ask for the command line rather than the window.
bool WantsCommandLine(const CliProgram& program, const std::vector<std::string>& all) {
  const std::vector<std::string> args = WithoutWindowOptions(program, all);
  if (args.empty()) return false;
  const std::string& first = args.front();
  if (first == "--help" || first == "--version") return true;
  for (const CliSubcommand& s : program.subcommands)
    if (s.name == first) return true;
  // Anything else that is not a window option is a command-line mistake.
  for (const std::string& a : args)
    if (a.rfind("--seed", 0) != 0 && a.rfind("--threads", 0) != 0 && a.rfind("--", 0) == 0) return true;
  return false;
}

int UsageFailure(const CliProgram& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.name.c_str(), message.c_str(),
               program.name.c_str());
  return 2;
}

// The window's own options, read as the command line reads them.
int OpenWindow(const CliProgram& program, const std::vector<std::string>& args, int argc, char** argv) {
  std::vector<std::string> windowArgs = WithoutWindowOptions(program, args);
  const std::string file = TakeFileArgument(windowArgs);
  CommonSettings common;
  try {
    common = ReadCommon(ParseArgs(windowArgs, {}, {}), program.defaultChartSize);
  } catch (const UsageError& e) {
    return UsageFailure(program, e.what());
  }
  if (!program.openWindow) {
    std::fprintf(stderr,
                 "%s: this build has no window (Qt 6 was not found); the experiments run from the command "
                 "line, see '%s --help'.\n",
                 program.name.c_str(), program.name.c_str());
    return 1;
  }
  // Seeding comes first, before the application exists.
  if (common.seed) {
    g_randomState = *common.seed;
  } else {
    program.seed();
  }
  if (common.threads > 0) SetThreadCount(common.threads);
  return program.openWindow(argc, argv, file);
}

// A standard stream the caller closed is opened on /dev/null, so that no
// file the run opens takes its number; standard output opened for reading
// keeps every write failing as it would on the closed stream.
void GuardStandardStreams() {
  const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", modes[fd]);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

std::string TakeFileArgument(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) {
      if (a.find('=') == std::string::npos) ++i;  // "--seed 5": the next one is its value
      continue;
    }
    std::error_code error;
    if (a.find_first_of("./") == std::string::npos && !std::filesystem::exists(a, error)) return {};
    std::string file = a;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return file;
  }
  return {};
}

std::vector<OptionInfo> OptionsOf(const CliProgram& program) {
  std::vector<OptionInfo> options;
  for (const auto& [name, uses] : OptionUses(program)) options.push_back({name, true, OptionHelp(uses)});
  return options;
}

std::vector<SubcommandInfo> SubcommandsOf(const CliProgram& program) {
  std::vector<SubcommandInfo> subcommands;
  for (const CliSubcommand& s : program.subcommands) {
    SubcommandInfo info{s.name, s.help, {}};
    for (const FieldRow* row : s.fields.rows) info.options.push_back(row->option);
    subcommands.push_back(info);
  }
  return subcommands;
}

bool WriteOutput(const std::string& program, const std::string& text) {
  std::fflush(stdout);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      std::fprintf(stderr, "%s: write error: %s\n", program.c_str(), std::strerror(error));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int RunProgram(const CliProgram& program, int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!WantsCommandLine(program, args)) return OpenWindow(program, args, argc, argv);
  GuardStandardStreams();
  // Beyond a file size limit a write fails with its reason instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<OptionInfo> options = OptionsOf(program);
    const std::vector<SubcommandInfo> subcommands = SubcommandsOf(program);
    const ParsedArgs parsed = ParseArgs(args, subcommands, options);
    if (parsed.Has("help")) {
      const std::string help = UsageText(program.name, subcommands, options) + program.helpNote +
                               program.windowOptionsHelp + kExitCodes;
      return WriteOutput(program.name, help) ? 0 : 1;
    }
    if (parsed.Has("version")) return WriteOutput(program.name, program.version + "\n") ? 0 : 1;
    if (parsed.subcommand.empty()) throw UsageError("give a subcommand, or no arguments for the window");
    const CommonSettings common = ReadCommon(parsed, program.defaultChartSize);
    if (common.threads > 0) SetThreadCount(common.threads);
    return RunExperiment(program, SubcommandOf(program, parsed.subcommand), parsed, common);
  } catch (const UsageError& e) {
    return UsageFailure(program, e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program.name.c_str());
    return 1;
  }
}
