// Experiment files of both programs with arbitrary contents: a file is either
// taken, and then saving it again gives a file that opens to the same text,
// or refused with a message and the document and the random state unchanged.
// A crash, a sanitizer report or any other outcome is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

// A folder of this process in the temporary folder, removed when it ends.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/fuzz_experiment_file_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fault("no temporary folder");
    folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path(const char* name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

std::string Path(const char* name) {
  static const Scratch scratch;
  return scratch.Path(name);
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
