// Starts a program's window: the application object, the document, the main
// window and the view, and runs until the window closes.
#pragma once

#include <string>

#include "shell/cli/cli_program.h"
#include "shell/gui/program.h"
#include "shell/gui/screenshot.h"

class MainWindow;
class QString;

// Takes the window options of screenshot.h from the arguments (exit code 2
// with a message when they are malformed); Qt's own options pass through.
// `file`, when given, is opened in the window as Open opens it.
int RunGui(ProgramDefinition def, int argc, char** argv, const std::string& file = {});

// Shows the window and, once the window manager has placed it, opens `file`
// (when given), so that a message box about the file stands over the window.
void ShowWindowWithFile(MainWindow& window, const QString& file);

// Lets a program's command line open its window, with the window's options.
inline void AttachWindow(CliProgram& program, ProgramDefinition (*definition)()) {
  program.openWindow = [definition](int argc, char** argv, const std::string& file) {
    return RunGui(definition(), argc, argv, file);
  };
  program.isWindowOption = IsWindowOption;
  program.windowOptionsHelp = std::string("\n") + kWindowOptionsHelp;
}
