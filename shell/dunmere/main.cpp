// Dunmere: the window with no arguments (or only --seed and --threads), one
// experiment on the command line otherwise.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/threads.h"
#include "common/uniform.h"
#include "shell/cli/cli_main.h"
#include "shell/cli/command_line.h"
#include "shell/dunmere/dunmere_cli.h"

#ifdef SIM_HAVE_GUI
#include "shell/gui/run_gui.h"
#include "shell/programs/dunmere_program.h"
#endif

namespace {

// The application object of Dunmere: its construction, during static
// initialisation, fixes the random state, so every start repeats its results.
struct CDunmereApp {
  CDunmereApp() { SeedFixed(); }
};
const CDunmereApp theApp;

constexpr const char* kSeedNote =
    "\nThe random state starts at 1 unless --seed is given, so results repeat from run to run;\n"
    "--chart-size is %dx%d unless given.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CliProgram program = DunmereCliProgram();
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(UsageText(program.name, program.subcommands, program.options).c_str(), stdout);
    std::printf(kSeedNote, program.defaultChartSize.width, program.defaultChartSize.height);
    return 0;
  }
  if (WantsCommandLine(program, args)) return RunCliMain(program, args);

  // The window: only --seed and --threads apply, and a file to open.
  std::vector<std::string> windowArgs = args;
  std::string file;
#ifdef SIM_HAVE_GUI
  file = TakeFileArgument(windowArgs);
#endif
  try {
    const CommonSettings common = ReadCommon(ParseArgs(windowArgs, {}, {}), program.defaultChartSize);
    if (common.seed) g_randomState = *common.seed;
    if (common.threads > 0) SetThreadCount(common.threads);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "Dunmere: %s\nTry 'Dunmere --help'.\n", e.what());
    return 2;
  }
#ifdef SIM_HAVE_GUI
  return RunGui(DunmereProgram(), argc, argv, file);
#else
  std::fputs(
      "Dunmere: the window is not built in this build (Qt 6 was not found); "
      "the experiments run from the command line, see 'Dunmere --help'.\n",
      stderr);
  return 1;
#endif
}
