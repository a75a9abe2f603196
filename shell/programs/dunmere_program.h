// Dunmere's window as data: its resource tables with the factories of its
// real document and view.
#pragma once

#include "shell/gui/program.h"

ProgramDefinition DunmereProgram();
