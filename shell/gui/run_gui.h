// Starts a program's window: the application object, the document, the main
// window and the view, and runs until the window closes.
#pragma once

#include <string>
#include <vector>

#include "shell/gui/program.h"

// Honours SIM_SCREENSHOT=<file.png> (grab the window once it is shown and
// painted, then quit) and SIM_SCREENSHOT_COMMANDS=<id,id,...> (commands to
// run before the grab, each dialog confirmed with its default button).
// `file`, when given, is opened in the window as Open opens it.
int RunGui(ProgramDefinition def, int argc, char** argv, const std::string& file = {});

// Removes the first argument that is neither an option nor an option's value
// and returns it: the experiment file the window opens. "" when there is none,
// or when that argument is a bare word naming no file (a mistyped subcommand).
std::string TakeFileArgument(std::vector<std::string>& args);
