// The manual page and the bash completion of a program, made at build time
// from the same tables as its --help, so that the three never disagree.
#pragma once

#include <string>
#include <vector>

#include "shell/cli/cli_program.h"

// What the tables do not hold: the words of the package's own files.
struct ProgramDocs {
  std::string summary;                   // one line, as the desktop entry's comment
  std::vector<std::string> description;  // paragraphs
  std::string date;                      // of the release, YYYY-MM-DD
  std::string settingsFile;              // where the window keeps its settings, "~/.config/..."
  std::vector<std::string> seeAlso;      // other pages, "Dunmere(1)"
};

// A page of section 1 in the man macros.
std::string ManPage(const CliProgram& program, const ProgramDocs& docs);

// A script for bash-completion's completions folder: subcommands, their
// options, the words of choice options, file names for file options.
std::string BashCompletion(const CliProgram& program);

// The window's options as --help lists them: name, value, meaning.
struct WindowOption {
  std::string name, value, help;
};
std::vector<WindowOption> WindowOptions(const CliProgram& program);

// The options whose value is a file name.
bool TakesFile(const std::string& option);
