// The one main of both programs; each executable links its own table.
#include "shell/cli/cli_program.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Large blocks go back to the system when freed. Otherwise glibc raises
  // its threshold after the first such free, and the temporaries of a run's
  // tables stay in the arena of the thread that built them while the other
  // threads take fresh memory: some 150 MB beyond the run's budget.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  return RunProgram(ThisProgram(), argc, argv);
}
