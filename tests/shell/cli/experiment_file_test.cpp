// --save of both programs: the file holds what --json prints, in the same
// shape, and opens into a document that continues the run's sequence.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "platform/json_reader.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "tests/title_host.h"

namespace {

namespace fs = std::filesystem;

// Runs each program through the shell with --json and --save together and compares the saved file
// with the printed text. RunProgram quotes the arguments, sends both output streams to files in
// the scratch folder and reads them back; Parse and Same then compare the two texts as JSON
// values. The file is next opened into a document in this process, which must write the same text
// again. A last test checks that a save that fails prints no result.
struct Result {
  int code = -1;
  std::string out, err;
};

// Within single quotes the shell treats everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'. An empty argument becomes '' and still
// reaches the program.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string,
// so callers see a failed comparison and no exception.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id in the name keeps test processes running side by side apart. Within one process
// every call returns the same folder.
fs::path Scratch() {
  const fs::path dir = fs::temp_directory_path() / ("experiment_file_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

Result RunProgram(const std::string& exe, const std::vector<std::string>& args) {
  const fs::path dir = Scratch();
  std::string command = Quote(exe);
  for (const auto& a : args) {
    command += ' ';
    command += Quote(a);
  }
  // The redirections truncate both files, so nothing from the previous run remains. Input comes
  // from /dev/null, so a program that reads it sees the end at once and cannot wait for a
  // terminal.
  command += " >";
  command += Quote((dir / "out").string());
  command += " 2>";
  command += Quote((dir / "err").string());
  command += " </dev/null";
  const int status = std::system(command.c_str());
  Result r;
  // The status is that of the shell, which passes on the program's exit code; -1 marks a shell
  // that did not exit normally.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAll(dir / "out");
  r.err = ReadAll(dir / "err");
  return r;
}

// Numbers must be equal exactly, and members must come in the same order: {"a":1,"b":2} and
// {"b":2,"a":1} differ. The sizes are compared first, which keeps the indexed loops below within
// both values.
bool Same(const JsonValue& a, const JsonValue& b) {
  if (a.type != b.type || a.boolean != b.boolean || a.number != b.number || a.text != b.text ||
      a.numbers != b.numbers || a.items.size() != b.items.size() || a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!Same(a.items[i], b.items[i])) return false;
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].key != b.members[i].key || !Same(a.members[i].value, b.members[i].value)) return false;
  return true;
}

JsonValue Parse(const std::string& text) {
  Outcome<JsonValue> value = ParseJson(text);
  // An EXPECT is used because ASSERT can't return from a function that yields a value. After a
  // failure the caller gets a default JsonValue, as a failed outcome must not be dereferenced.
  EXPECT_TRUE(value) << value.message() << "\n" << text;
  return value ? std::move(*value) : JsonValue{};
}

struct Row {
  const char* name;
  std::string exe;
  std::vector<std::string> args;
  std::vector<std::string> notInFile;  // members of --json the file keeps otherwise
  // Opens the file into a fresh document; returns its file text again.
  std::function<std::string(const std::string& path, std::string& message)> reopen;
};

std::string ReopenQuillet(const std::string& path, std::string& message) {
  TitleHost host;
  // The document is built on the host, so the host is declared first and outlives it.
  CQuillet02bDoc doc(host);
  message = OpenExperiment(doc, path).message();
  return QuilletExperimentJson(doc);
}

std::string ReopenDunmere(const std::string& path, std::string& message) {
  TitleHost host;
  CDunmereDoc doc(host);
  message = OpenExperiment(doc, path).message();
  return DunmereExperimentJson(doc);
}

TEST(ExperimentFileCli, SaveWritesWhatJsonPrintsAndOpensAgain) {
  // The second row is an experiment the program refuses, which exercises the exit code 1 branch
  // below. The Dunmere rows exempt "settings" from the member comparison.
  const std::vector<Row> rows = {
      {"Quillet sample test",
       QUILLET_EXE,
       {"sample-test", "--seed", "7", "--sample-size", "300"},
       {},
       ReopenQuillet},
      {"Quillet refused sample test",
       QUILLET_EXE,
       {"sample-test", "--seed", "7", "--sample-size", "10", "--intervals", "5"},
       {},
       ReopenQuillet},
      {"Quillet p-levels",
       QUILLET_EXE,
       {"p-levels", "--seed", "9", "--pv-cycles", "100"},
       {"pvCounts"},  // the counts behind pvDist, which the file keeps
       ReopenQuillet},
      {"Quillet speed test",
       QUILLET_EXE,
       {"speed-test", "--seed", "9", "--speed-count", "1000"},
       {},
       ReopenQuillet},
      {"Dunmere sample",
       DUNMERE_EXE,
       {"sample", "--method", "inverse", "--p", "0.2"},
       {"settings"},
       ReopenDunmere},
      {"Dunmere p-levels",
       DUNMERE_EXE,
       {"p-levels", "--repeats", "20", "--seed", "5"},
       {"settings"},
       ReopenDunmere},
      {"Dunmere power", DUNMERE_EXE, {"power", "--repeats", "10"}, {"settings"}, ReopenDunmere},
      {"Dunmere time", DUNMERE_EXE, {"time", "--size", "1000"}, {"settings"}, ReopenDunmere},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (Scratch() / "saved.json").string();
    // All rows share one path; a file left by the row before would spoil the check that a refused
    // experiment writes none.
    fs::remove(path);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--json", "--save", path});
    const Result r = RunProgram(row.exe, args);
    ASSERT_LE(r.code, 1) << r.err;
    if (r.code == 1) {
      // A refused experiment writes no file.
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    const std::string text = ReadAll(path);
    const JsonValue printed = Parse(r.out);
    const JsonValue saved = Parse(text);
    ASSERT_EQ(printed.type, JsonValue::Type::Object);
    // The comparison runs one way: what is printed must be in the file, while members found only
    // in the file are not examined.
    for (const auto& [key, value] : printed.members) {
      SCOPED_TRACE(key);
      if (std::find(row.notInFile.begin(), row.notInFile.end(), key) != row.notInFile.end()) continue;
      const JsonValue* kept = saved.Find(key);
      ASSERT_NE(kept, nullptr);
      EXPECT_TRUE(Same(value, *kept));
    }
    std::string message;
    // Byte equality is stricter than the member check above: opening and writing again must lose
    // nothing, not even the formatting of a number. The call also fills message, which is why it
    // is checked afterwards.
    EXPECT_EQ(row.reopen(path, message), text);
    EXPECT_EQ(message, "");
  }
}

TEST(ExperimentFileCli, AFileThatCannotBeWrittenIsAnErrorAndNothingIsPrinted) {
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
  };
  // The parent folder is never created, so the write must fail. Its name contains blanks, so the
  // path arrives whole only because of Quote.
  const std::string path = (Scratch() / "no such folder" / "saved.json").string();
  const std::vector<Case> cases = {
      {"Quillet", QUILLET_EXE, {"sample-test", "--seed", "3", "--save", path}},
      {"Dunmere", DUNMERE_EXE, {"sample", "--save", path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunProgram(c.exe, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--save: " + path), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
