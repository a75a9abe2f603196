// Quillet0.2b: with no arguments (or only --seed / --threads) the window, with a
// subcommand one experiment on the command line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/threads.h"
#include "common/uniform.h"
#include "shell/cli/cli_main.h"
#include "shell/quillet/quillet_cli.h"

#ifdef SIM_HAVE_GUI
#include "shell/gui/run_gui.h"
#include "shell/programs/quillet_program.h"
#endif

namespace {

// The window's own options, read as the command line reads them.
int OpenWindow(const CliProgram& program, const std::vector<std::string>& args, int argc, char** argv) {
  // A file argument is an experiment to open in the window.
  std::vector<std::string> windowArgs = args;
  std::string file;
#ifdef SIM_HAVE_GUI
  file = TakeFileArgument(windowArgs);
#endif
  CommonSettings common;
  try {
    common =
        ReadCommon(ParseArgs(windowArgs, program.subcommands, program.options), program.defaultChartSize);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.name.c_str(), e.what(), program.name.c_str());
    return 2;
  }
#ifdef SIM_HAVE_GUI
  // Seeding comes first, before the application exists.
  if (common.seed) {
    g_randomState = *common.seed;
  } else {
    SeedFromClock();
  }
  if (common.threads > 0) SetThreadCount(common.threads);
  return RunGui(QuilletProgram(), argc, argv, file);
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr,
               "%s: this build has no window (Qt 6 was not found); the experiments run from the command "
               "line, see '%s --help'.\n",
               program.name.c_str(), program.name.c_str());
  return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CliProgram program = QuilletCliProgram();
  if (!WantsCommandLine(program, args)) return OpenWindow(program, args, argc, argv);
  const int code = RunCliMain(program, args);
  if (code == 0 && std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::printf(
        "Without --seed the random state starts from the clock; --chart-size is 745x405 unless given.\n");
  }
  return code;
}
