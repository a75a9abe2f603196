// The command lines of both programs with arbitrary argument vectors: parsing
// and the common options either succeed with sound values or refuse with a
// failure; any exception, or a crash, is a fault.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "shell/cli/command_line.h"

namespace {

// Aborting, rather than returning, makes the fuzzer report the input and save it. Each argument
// stands in brackets, so that an empty one or one with blanks can be told apart in the output.
[[noreturn]] void Fault(const char* what, const std::vector<std::string>& args) {
  std::fprintf(stderr, "fault: %s; arguments:", what);
  for (const auto& a : args) std::fprintf(stderr, " [%s]", a.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

// What ParseArgs and ReadCommon are told of one program: its subcommands with the options each
// accepts, the list of all options, and a chart size.
struct Program {
  std::vector<SubcommandInfo> subcommands;
  std::vector<OptionInfo> options;
  Size chartSize;
};

// All three subcommands take every option, so here the check of declared options can fail only on
// a name outside the list or when there is no subcommand.
Program Quillet() {
  const std::vector<std::string> all = {"sample-size", "pv-cycles",    "n-emp",       "n-th",
                                        "intervals",   "pv-intervals", "speed-count", "alpha",
                                        "speed-step",  "method",       "chopping"};
  Program p;
  for (const char* s : {"sample-test", "p-levels", "speed-test"}) p.subcommands.push_back({s, "", all});
  for (const auto& o : all) p.options.push_back({o, true, ""});
  p.chartSize = {745, 405};
  return p;
}

// Here the subcommands differ in their options, so a name known to the program can still be wrong:
// --alpha belongs to power and must not be accepted after sample.
Program Dunmere() {
  Program p;
  p.subcommands = {{"sample", "", {"method", "p", "size"}},
                   {"p-levels", "", {"method", "p", "size", "p-hyp", "repeats"}},
                   {"power", "", {"method", "p", "size", "alpha", "repeats"}},
                   {"time", "", {"size", "from", "to"}}};
  for (const char* o : {"method", "p", "size", "p-hyp", "repeats", "alpha", "from", "to"})
    p.options.push_back({o, true, ""});
  p.chartSize = {1000, 500};
  return p;
}

// Pieces a person would type, so that most vectors reach past the first word.
const char* const kWords[] = {"sample-test",
                              "p-levels",
                              "speed-test",
                              "sample",
                              "power",
                              "time",
                              "--seed",
                              "--json",
                              "--chart",
                              "--chart-size",
                              "--threads",
                              "--help",
                              "--version",
                              "--method",
                              "--p",
                              "--size",
                              "--p-hyp",
                              "--repeats",
                              "--alpha",
                              "--from",
                              "--to",
                              "--sample-size",
                              "--n-emp",
                              "--intervals",
                              "--speed-count",
                              "--chopping",
                              "--seed=",
                              "--threads=",
                              "--chart-size=",
                              "--chart=",
                              "--json=",
                              "--",
                              "-",
                              "=",
                              "0",
                              "1",
                              "6",
                              "-1",
                              "4294967295",
                              "4294967296",
                              "999999999999999999",
                              "1024",
                              "1025",
                              "800x600",
                              "0x5",
                              "x",
                              "10000x10000",
                              "a.png",
                              "b.SVG",
                              ".pdf",
                              "c.jpeg",
                              "bernoulli",
                              "inverse",
                              "1e-05",
                              ""};

// Checks one argument vector against one program in two stages, parsing and then the common
// options. A refusal at either stage is a sound end; an exception, or a value that breaks a rule
// below, goes to Fault.
void Run(const Program& program, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  try {
    Outcome<ParsedArgs> read = ParseArgs(args, program.subcommands, program.options);
    if (!read) return;
    parsed = *std::move(read);
  } catch (const std::exception& e) {
    Fault(e.what(), args);
  }

  // What parsing accepted must be what the program declared.
  const SubcommandInfo* sub = nullptr;
  for (const auto& s : program.subcommands)
    if (s.name == parsed.subcommand) sub = &s;
  // An empty subcommand is allowed and leaves sub null; the loop below then lets only common
  // options through.
  if (!parsed.subcommand.empty() && sub == nullptr) Fault("unknown subcommand accepted", args);
  if (parsed.given.size() != parsed.values.size()) Fault("an option counted twice", args);
  for (const auto& name : parsed.given) {
    bool common = false;
    for (const auto& o : CommonOptions()) common = common || o.name == name;
    const bool declared = sub != nullptr && std::count(sub->options.begin(), sub->options.end(), name) != 0;
    if (!common && !declared) Fault("undeclared option accepted", args);
  }

  CommonSettings s;
  try {
    const Outcome<CommonSettings> read = ReadCommon(parsed, program.chartSize);
    if (!read) return;
    s = *read;
  } catch (const std::exception& e) {
    Fault(e.what(), args);
  }
  // A seed is optional; when present it must be odd, because the generator runs through its full
  // cycle from odd states.
  if (s.seed && *s.seed % 2u != 1u) Fault("even seed", args);
  // A count of 0 passes only when --threads was not given. With the option the range is 1 to 1024,
  // and the words 1024 and 1025 above lie on either side of its end.
  if (s.threads < 0 || s.threads > 1024 || (parsed.Has("threads") && s.threads < 1)) Fault("threads", args);
  // Both bounds are inclusive, so 10000x10000 from the word list is in range. The check applies to
  // whatever size ReadCommon returned, also when no --chart-size was given.
  if (s.chartSize.width < 1 || s.chartSize.width > 10000 || s.chartSize.height < 1 ||
      s.chartSize.height > 10000)
    Fault("chart size", args);
  if (s.json != parsed.Has("json")) Fault("json", args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Program programs[] = {Quillet(), Dunmere()};
  FuzzedDataProvider in(data, size);
  std::vector<std::string> args;
  // FuzzedDataProvider gives the lowest value of a range once its data is used up, so an empty
  // input makes an empty argument vector.
  const int count = in.ConsumeIntegralInRange(0, 10);
  for (int k = 0; k < count; ++k) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        args.push_back(in.ConsumeRandomLengthString(24));
        break;
      // A word with up to 8 characters after it makes values such as --seed=12 and near misses
      // such as --seedx.
      case 1:
        args.push_back(std::string(kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)]) +
                       in.ConsumeRandomLengthString(8));
        break;
      // Choices 2 and 3 both land here, so that whole words come up more often than either kind of
      // noise.
      default:
        args.push_back(kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)]);
        break;
    }
  }
  // The same vector goes to both programs, so words of one also test the refusals of the other.
  for (const Program& p : programs) Run(p, args);
  return 0;
}
