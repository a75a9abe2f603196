// Starts a program's window: the application object, the document, the main
// window and the view, and runs until the window closes.
#pragma once

#include <string>

#include "shell/gui/program.h"

// Takes the window options of screenshot.h from the arguments (exit code 2
// with a message when they are malformed); Qt's own options pass through.
// `file`, when given, is opened in the window as Open opens it.
int RunGui(ProgramDefinition def, int argc, char** argv, const std::string& file = {});
