// The one main of both programs; each executable links its own table.
#include "common/signal_cleanup.h"
#include "shell/cli/cli_program.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
  // Before anything (the offscreen start-up's runtime folder, a file's
  // temporary) is made that a signal should take away.
  InstallSignalCleanup();
#if defined(__GLIBC__)
  // Large blocks go back to the system when freed. Otherwise glibc raises
  // its threshold after the first such free, and the temporaries of a run's
  // tables stay in the arena of the thread that built them while the other
  // threads take fresh memory: some 150 MB beyond the run's budget.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  return RunProgram(ThisProgram(), argc, argv);
}
