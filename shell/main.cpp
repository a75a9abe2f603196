// The one main of both programs; each executable links its own table.
#include "shell/cli/cli_program.h"

int main(int argc, char** argv) { return RunProgram(ThisProgram(), argc, argv); }
