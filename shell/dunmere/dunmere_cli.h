// Dunmere's command line: one experiment per run, headless, through the
// document and the dialogs' own exchange.
#pragma once

#include "shell/cli/cli_main.h"

CliProgram DunmereCliProgram();
