// Experiment files of both programs with arbitrary contents: a file is either
// taken, and then saving it again gives a file that opens to the same text,
// or refused with a message and the document and the random state unchanged.
// A crash, a sanitizer report or any other outcome is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "tests/title_host.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

// Files of this process in the temporary folder.
std::string Path(const char* name) {
  return "/tmp/fuzz_experiment_file_" + std::to_string(getpid()) + "_" + name;
}

template <class Doc>
void Check(const std::string& input, std::string (*json)(const Doc&),
           Outcome<> (*open)(Doc&, const std::string&), Outcome<> (*save)(const Doc&, const std::string&)) {
  TitleHost host;
  g_randomState = 1;
  Doc doc(host);
  const std::string before = json(doc);
  const std::uint32_t state = g_randomState;
  {
    std::ofstream out(Path("a.json"), std::ios::binary | std::ios::trunc);
    out << input;
  }
  const std::string message = open(doc, Path("a.json")).message();
  if (!message.empty()) {
    if (json(doc) != before || g_randomState != state) Fault("a refused file changed the document");
    return;
  }
  const std::string taken = json(doc);
  if (!save(doc, Path("b.json"))) Fault("a taken file could not be saved again");
  Doc again(host);
  g_randomState = 3;
  if (!open(again, Path("b.json"))) Fault("a saved file was refused");
  if (json(again) != taken) Fault("a saved file opened to another experiment");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check<CQuillet02bDoc>(input, QuilletExperimentJson, OpenExperiment, SaveExperiment);
  Check<CDunmereDoc>(input, DunmereExperimentJson, OpenExperiment, SaveExperiment);
  return 0;
}
