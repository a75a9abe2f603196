// Build-time tool, linked with one program's command-line tables: writes its
// manual page or its bash completion.
//   make_docs man OUT SUMMARY DATE SETTINGS-FILE SEE-ALSO DESCRIPTION...
//   make_docs bash-completion OUT
#include <cstdio>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "shell/cli/cli_docs.h"

namespace {

int Write(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  file.Write(text);
  const Outcome<> done = file.Commit();
  if (done) return 0;
  std::fprintf(stderr, "make_docs: %s\n", done.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "bash-completion") return Write(args[1], BashCompletion(ThisProgram()));
  if (args.size() >= 6 && args[0] == "man") {
    ProgramDocs docs;
    docs.summary = args[2];
    docs.date = args[3];
    docs.settingsFile = args[4];
    if (!args[5].empty()) docs.seeAlso.push_back(args[5]);
    docs.description.assign(args.begin() + 6, args.end());
    return Write(args[1], ManPage(ThisProgram(), docs));
  }
  std::fprintf(stderr,
               "usage: make_docs man OUT SUMMARY DATE SETTINGS-FILE SEE-ALSO DESCRIPTION...\n"
               "       make_docs bash-completion OUT\n");
  return 2;
}
