/*
 * Turns the process arguments into either an open window or one experiment run, and gives back the
 * exit code. RunProgram picks the path. OpenWindow parses what is left once the window's own
 * options and a file argument are taken out. The command-line path builds its option tables from
 * the program's subcommands, parses, answers help and version, and hands the rest to
 * RunExperiment, which starts a fresh CliRun, sets its options, seeds, runs, writes the chart and
 * save files and prints the result last. Both paths set g_randomState before an experiment can
 * draw from it.
 */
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
#include "platform/experiment_file.h"
#include "shell/cli/chart_output.h"

namespace {

// Starts with a newline because HelpText appends it directly to the text before it.
constexpr const char* kExitCodes =
    "\nExit codes: 0 done; 1 the experiment was refused or a file or the output could not be written;\n"
    "2 a refused command line (nothing is written).\n";

// Every subcommand's row for an option, with the subcommand's default.
struct OptionUse {
  // Points into program.subcommands, so the program must outlive the use.
  const CliSubcommand* subcommand;
  const FieldRow* row;
  // For a choice row this is the number ChoiceWord turns into a word.
  double defaultValue;
};

// Groups the rows of all subcommands by option name. Names keep the order in which they are first
// met, which is the order the help prints them in; a sorted map would lose it.
std::vector<std::pair<std::string, std::vector<OptionUse>>> OptionUses(const CliProgram& program) {
  std::vector<std::pair<std::string, std::vector<OptionUse>>> uses;
  for (const CliSubcommand& sub : program.subcommands) {
    CliHost host;
    // Defaults come from a run that was started but not run, so the help shows what an experiment
    // holds when no option is given. The run is dropped after its subcommand; just the numbers are
    // kept.
    const std::unique_ptr<CliRun> fresh = sub.start(host);
    for (const FieldRow* row : sub.fields) {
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
  // uses must hold at least one entry. OptionUses adds a name together with its first use, so its
  // lists meet this.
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
    return u.row->IsEdit() ? u.row->Text(u.defaultValue) : std::string(u.row->ChoiceWord(u.defaultValue));
  };
  // The first default stands without a name, and later ones are added where they read differently:
  // defaults 10, 10 and 20 for subcommands a, b and c give "10, c 20". The texts are compared, not
  // the numbers, so values that print alike count as equal.
  std::string defaults = text(uses.front());
  for (const OptionUse& u : uses) {
    if (text(u) != text(uses.front())) defaults += ", " + u.subcommand->name + " " + text(u);
  }
  return std::string(first.meaning) + " (" + values + "; default " + defaults + ")";
}

const CliSubcommand* SubcommandOf(const CliProgram& program, const std::string& name) {
  for (const CliSubcommand& s : program.subcommands)
    if (s.name == name) return &s;
  return nullptr;
}

// The options given for the subcommand's settings into the run, each value
// parsed once. First every value must have its strict form (an integer, a
// number, a word that names a choice), then each, in the order of the table,
// must be one the dialog would take unchanged; a refusal names its option.
Outcome<> TakeOptions(const CliSubcommand& sub, const ParsedArgs& args, CliRun& run) {
  std::vector<std::pair<const FieldRow*, double>> given;
  for (const FieldRow* row : sub.fields) {
    const std::string* text = args.Value(row->option);
    // An option that was not given leaves the document's own value in place.
    if (text == nullptr) continue;
    const std::string option = "--" + std::string(row->option);
    std::optional<double> value;
    if (!row->IsEdit()) {
      // A choice is carried as the index of its word, so both kinds of row fit the same list of
      // doubles.
      if (const std::optional<int> index = row->ChoiceIndex(*text)) value = *index;
      if (!value) return Failure(option + ": give " + row->ChoiceWords());
    } else {
      if (row->type == FieldType::Int) {
        if (const std::optional<int> integer = StrictInteger(*text)) value = *integer;
      } else {
        value = StrictNumber(*text);
      }
      if (!value) return Failure(option + ": " + std::string(row->TypeMessage()));
    }
    given.emplace_back(row, *value);
  }
  // Begins once every given text has its form, so a malformed later option is reported before an
  // earlier one that is out of range. Values already set stay in the run when a later one is
  // refused; the caller must then drop the run, as RunExperiment does.
  for (const auto& [row, value] : given) {
    const Outcome<double> taken = row->Take(value);
    if (!taken) return Failure("--" + std::string(row->option) + ": " + taken.message());
    run.SetSetting(*row, *taken);
  }
  return {};
}

// Meant for after Run, so that the settings are the ones the run took. The seed is passed in
// because g_randomState may have moved on by then.
std::string Json(const CliProgram& program, const CliSubcommand& sub, std::uint32_t seed, const CliRun& run) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").String(program.name);
  json.Key("experiment").String(sub.name);
  json.Key("seed").Int(seed);
  json.Key("settings").BeginObject();
  for (const FieldRow* row : sub.fields) WriteSetting(json, *row, run.Setting(*row));
  json.EndObject();
  const std::string refusal = run.Refusal();
  // A refused run still gives a complete object, with its reason under "error".
  if (!refusal.empty()) json.Key("error").String(refusal);
  run.JsonResults(json);
  // Band is asked for only with showBand set and may still return nothing; in both cases the
  // object has no "band" key.
  if (const std::optional<CliBand> band = run.showBand ? run.Band() : std::nullopt) {
    json.Key("band").BeginObject();
    json.Key("interval").String(band->interval);
    json.Key("kind").String(band->simultaneous ? "simultaneous" : "pointwise");
    json.Key("level").Number(0.95);
    if (!band->x.empty()) json.Key("x").Numbers(band->x.data(), static_cast<int>(band->x.size()));
    json.Key("lower").Numbers(band->lower.data(), static_cast<int>(band->lower.size()));
    json.Key("upper").Numbers(band->upper.data(), static_cast<int>(band->upper.size()));
    json.Key("points").Int(band->points);
    json.Key("outside").Int(band->outside);
    // These keys appear just for a simultaneous band, so a reader should look at "kind" first.
    if (const std::optional<CurveBand>& curve = band->simultaneous) {
      json.Key("tests").Int(curve->tests);
      json.Key("halfWidth").Number(curve->halfWidth);
      json.Key("statistic").Number(curve->statistic);
      json.Key("pValue").Number(curve->pValue);
      json.Key("inside").Bool(curve->inside);
    }
    json.EndObject();
  }
  if (const std::optional<std::uint64_t> draws = run.Draws())
    json.Key("draws").Int(static_cast<long long>(*draws));
  // The state after the run, where "seed" above is the state before it.
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

// Returns the exit code as well as printing, so a caller can refuse and leave in one statement.
int UsageFailure(const CliProgram& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.name.c_str(), message.c_str(),
               program.name.c_str());
  return 2;
}

int RunExperiment(const CliProgram& program, const CliSubcommand& sub, const ParsedArgs& args,
                  const CommonSettings& common) {
  CliHost host;
  host.showProgress = isatty(STDERR_FILENO) != 0;
  const std::unique_ptr<CliRun> run = sub.start(host);
  // Options are settled before seeding and running, so a refused value costs no computation and
  // touches no file.
  if (const Outcome<> taken = TakeOptions(sub, args, *run); !taken)
    return UsageFailure(program, taken.message());
  if (common.seed) {
    g_randomState = *common.seed;
  } else {
    program.seed();
  }
  // Read back from the global, so it is also right when program.seed() chose the state. It must be
  // taken before Run, which may advance it.
  const std::uint32_t seed = g_randomState;
  // Set before Json and Paint are called: Json reads it to decide on the "band" key.
  run->showBand = common.band;
  run->Run();

  const std::string refusal = run->Refusal();
  // With --json there is text even for a refusal. Without it a refused run leaves this empty, and
  // the reason goes to standard error alone.
  const std::string out = common.json       ? Json(program, sub, seed, *run)
                          : refusal.empty() ? run->Summary(seed) + (common.band && !run->BandNote().empty()
                                                                        ? run->BandNote() + "\n"
                                                                        : std::string())
                                            : std::string();
  // Every file of the run is whole before anything is printed.
  // A refused experiment writes no file: the targets stay as they were.
  if (refusal.empty() && !common.chartPath.empty()) {
    const Outcome<> written =
        WriteChart(common.chartPath, common.chartSize, [&run](Surface& surface) { run->Paint(surface); });
    // A failed chart ends the run here: the save file is not tried and standard output stays
    // empty.
    if (!written) {
      std::fprintf(stderr, "%s: --chart: %s\n", program.name.c_str(), written.message().c_str());
      return 1;
    }
  }
  if (refusal.empty() && !common.savePath.empty()) {
    if (const Outcome<> saved = run->Save(common.savePath); !saved) {
      std::fprintf(stderr, "%s: --save: %s\n", program.name.c_str(), saved.message().c_str());
      return 1;
    }
  }
  if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
  if (const std::optional<std::uint64_t> draws = run->Draws()) {
    const std::string note = PeriodNote(*draws);
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", program.name.c_str(), note.c_str());
  }
  if (!WriteOutput(program.name, out)) return 1;
  // A refused experiment returns 1 even though its JSON was written in full, so scripts can rely
  // on the code alone.
  return refusal.empty() ? 0 : 1;
}

// The arguments without the window's own options and their values.
std::vector<std::string> WithoutWindowOptions(const CliProgram& program,
                                              const std::vector<std::string>& args) {
  // A program without this function has no options of its own to strip, and calling an empty
  // std::function would throw.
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
  // Window options are dropped first so they cannot decide the answer. After that "--seed 5" alone
  // means the window, while "--json" means the command line. A bare word that is no subcommand
  // does not count by itself; OpenWindow then takes it as a file or refuses it.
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

// The window's own options, read as the command line reads them.
int OpenWindow(const CliProgram& program, const std::vector<std::string>& args, int argc, char** argv) {
  std::vector<std::string> windowArgs = WithoutWindowOptions(program, args);
  // The file has to come out before parsing, since ParseArgs would take a leading bare word for a
  // subcommand.
  const std::string file = TakeFileArgument(windowArgs);
  // With empty tables just the common options are known, and a leftover bare word is refused as an
  // unknown subcommand.
  const Outcome<ParsedArgs> parsed = ParseArgs(windowArgs, {}, {});
  if (!parsed) return UsageFailure(program, parsed.message());
  const Outcome<CommonSettings> read = ReadCommon(*parsed, program.defaultChartSize);
  if (!read) return UsageFailure(program, read.message());
  const CommonSettings& common = *read;
  // Checked after parsing, so a mistyped command line returns 2 whether or not there is a window.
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
  // Indexed by descriptor: input, output, error.
  const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    // Just EBADF shows that the descriptor is closed; an open one is left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", modes[fd]);
    // open returns the lowest free number. Going upward from 0, that is normally fd itself;
    // otherwise the descriptor is moved to fd and the spare one closed.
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
    // A dot or slash marks a path, so "run.txt" is taken even if it does not exist, and opening it
    // can report the problem. A plain "run" must exist. The error_code overload keeps a failed
    // lookup from throwing.
    if (a.find_first_of("./") == std::string::npos && !std::filesystem::exists(a, error)) return {};
    // Copied before the erase, because a refers to the element being removed.
    std::string file = a;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return file;
  }
  return {};
}

std::vector<OptionInfo> OptionsOf(const CliProgram& program) {
  std::vector<OptionInfo> options;
  // Each of these options takes a value; flags exist just among the common options.
  for (const auto& [name, uses] : OptionUses(program)) options.push_back({name, true, OptionHelp(uses)});
  return options;
}

std::vector<SubcommandInfo> SubcommandsOf(const CliProgram& program) {
  std::vector<SubcommandInfo> subcommands;
  for (const CliSubcommand& s : program.subcommands) {
    SubcommandInfo info{s.name, s.help, {}};
    for (const FieldRow* row : s.fields) info.options.push_back(row->option);
    subcommands.push_back(info);
  }
  return subcommands;
}

std::string HelpText(const CliProgram& program) {
  return UsageText(program.name, SubcommandsOf(program), OptionsOf(program), program.bandHelp) +
         program.helpNote + program.windowOptionsHelp + kExitCodes;
}

std::string_view ExitCodesHelp() { return kExitCodes; }

bool WriteOutput(const std::string& program, const std::string& text) {
  // Text still buffered in stdout goes out first, since write below bypasses that buffer and would
  // overtake it.
  std::fflush(stdout);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    // A signal interrupted the call before anything was written, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as EIO; retrying it could loop forever.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      std::fprintf(stderr, "%s: write error: %s\n", program.c_str(), std::strerror(error));
      return false;
    }
    // write may take just part of the text; the next round continues after that part.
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
    // The parser and the help use the same tables, so an option that parses is also one that is
    // listed.
    const std::vector<OptionInfo> options = OptionsOf(program);
    const std::vector<SubcommandInfo> subcommands = SubcommandsOf(program);
    const Outcome<ParsedArgs> parsed = ParseArgs(args, subcommands, options);
    if (!parsed) return UsageFailure(program, parsed.message());
    // Comes after parsing but before ReadCommon: an unknown option beside --help is refused, while
    // a bad --seed value is not looked at. It also precedes the subcommand check, as --help needs
    // none.
    if (parsed->Has("help")) return WriteOutput(program.name, HelpText(program)) ? 0 : 1;
    if (parsed->Has("version")) return WriteOutput(program.name, program.Version() + "\n") ? 0 : 1;
    if (parsed->subcommand.empty())
      return UsageFailure(program, "give a subcommand, or no arguments for the window");
    const Outcome<CommonSettings> common = ReadCommon(*parsed, program.defaultChartSize);
    if (!common) return UsageFailure(program, common.message());
    // 0 means --threads was not given, and the thread count is left as it is.
    if (common->threads > 0) SetThreadCount(common->threads);
    const CliSubcommand* sub = SubcommandOf(program, parsed->subcommand);
    if (sub == nullptr) return UsageFailure(program, "unknown subcommand '" + parsed->subcommand + "'");
    return RunExperiment(program, *sub, *parsed, *common);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program.name.c_str());
    return 1;
  }
}
