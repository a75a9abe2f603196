// Starts a program's window: the application object, the document, the main
// window and the view, and runs until the window closes.
#pragma once

#include "shell/gui/program.h"

// Honours SIM_SCREENSHOT=<file.png> (grab the window once it is shown and
// painted, then quit) and SIM_SCREENSHOT_COMMANDS=<id,id,...> (commands to
// run before the grab, each dialog confirmed with its default button).
int RunGui(ProgramDefinition def, int argc, char** argv);
