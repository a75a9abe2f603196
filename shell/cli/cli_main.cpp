/*
 * Chooses between window and command line, and takes the latter from its arguments to an exit
 * code. RunCliMain answers --help and --version before it insists on a subcommand, then applies
 * the common settings and returns what program.run returns. A UsageError from any of these steps,
 * program.run included, ends as 2, and lack of memory as 3.
 */
#include "shell/cli/cli_main.h"

#include <cstdio>
#include <exception>

#include "common/threads.h"

bool WantsCommandLine(const CliProgram& program, const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& first = args.front();
  if (first == "--help" || first == "--version") return true;
  for (const auto& s : program.subcommands)
    if (s.name == first) return true;
  // Anything else that is not a window option is a command-line mistake.
  for (const auto& a : args)
    if (a.rfind("--seed", 0) != 0 && a.rfind("--threads", 0) != 0 && a.rfind("--", 0) == 0) return true;
  // Bare words and the two window options fall through to here: "--seed 5" gives false, "--seed 5
  // --json" has given true above.
  return false;
}

int RunCliMain(const CliProgram& program, const std::vector<std::string>& args) {
  try {
    const ParsedArgs parsed = ParseArgs(args, program.subcommands, program.options);
    if (parsed.Has("help")) {
      std::fputs(UsageText(program.name, program.subcommands, program.options).c_str(), stdout);
      return 0;
    }
    if (parsed.Has("version")) {
      std::printf("%s\n", program.version.c_str());
      return 0;
    }
    if (parsed.subcommand.empty()) throw UsageError("give a subcommand, or no arguments for the window");
    const CommonSettings common = ReadCommon(parsed, program.defaultChartSize);
    if (common.threads > 0) SetThreadCount(common.threads);
    return program.run(parsed, common);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.name.c_str(), e.what(), program.name.c_str());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program.name.c_str());
    return 3;
  }
}
