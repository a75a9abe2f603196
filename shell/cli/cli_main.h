// The frame of both programs' command lines: help, version, usage errors,
// seeding and threads; the program supplies its subcommands and runner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/cli/command_line.h"

struct CliProgram {
  std::string name;      // "Dunmere"
  std::string version;   // "Dunmere 1.1"
  std::vector<SubcommandSpec> subcommands;
  std::vector<OptionSpec> options;
  Size defaultChartSize;
  // Runs one subcommand; returns the exit code (0 done, 1 the experiment
  // refused, 2 a refused value). Prints its own output. May throw UsageError.
  std::function<int(const ParsedArgs&, const CommonSettings&)> run;
};

// True when the arguments ask for the command line rather than the window.
bool WantsCommandLine(const CliProgram& program, const std::vector<std::string>& args);

// Parses, handles --help and --version, applies --threads, and calls run.
// Usage errors print "<name>: <message>" and the usage hint, exit code 2.
int RunCliMain(const CliProgram& program, const std::vector<std::string>& args);
