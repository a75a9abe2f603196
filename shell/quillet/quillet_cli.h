// The command line of Quillet0.2b: one experiment headless, through the
// document, with the options typed into the Settings dialog's fields.
#pragma once

#include "shell/cli/cli_main.h"

CliProgram QuilletCliProgram();
