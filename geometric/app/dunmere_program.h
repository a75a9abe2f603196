// Dunmere's window as data: its resource tables with the factories of its
// real document and view.
#pragma once

#include "shell/gui/program.h"

// The resource tables alone, without a document or view.
ProgramDefinition DunmereResources();

ProgramDefinition DunmereProgram();
