// A program given a file argument opens it in its window: the window then
// looks exactly as the window that ran the saved experiment itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/gui/run_gui.h"

namespace {

namespace fs = std::filesystem;

// Wraps s in single quotes, inside which a shell takes each character as it stands. A single quote
// in s can't be escaped there, so it closes the quoting, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// An empty SIM_ARTIFACTS counts as unset. The process id in the name keeps test processes running
// side by side out of each other's files; repeated calls in one process give the same folder,
// which may already exist.
fs::path Folder() {
  const char* artifacts = std::getenv("SIM_ARTIFACTS");
  const fs::path dir =
      fs::path(artifacts != nullptr && *artifacts != '\0' ? artifacts : fs::temp_directory_path()) /
      ("file_argument_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs a program with the environment and arguments given; its exit code.
int RunProgram(const std::string& environment, const std::string& exe, const std::vector<std::string>& args) {
  // The environment goes in unquoted because it may hold several NAME=value words for env to
  // split, so a caller quotes the values itself.
  std::string command = "env QT_QPA_PLATFORM=offscreen " + environment + " " + Quote(exe);
  for (const std::string& a : args) {
    command += ' ';
    command += Quote(a);
  }
  command += " >/dev/null 2>&1 </dev/null";
  // The result is a wait status, not an exit code; -1 stands for a shell that did not exit
  // normally.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileArgument, TheWindowShowsTheSavedExperimentAsItsOwnRun) {
  struct Row {
    const char* name;
    std::string exe;
    std::vector<std::string> save;  // the command line that saves the experiment
    std::vector<std::string> window;
    std::string commands;  // what the window runs itself, its dialog confirmed
  };
  // Quillet's saving run and its own window get the same seed, 7, so both draw the same numbers.
  // The window that opens the file gets no seed.
  const std::vector<Row> rows = {
      {"Quillet", QUILLET_EXE, {"sample-test", "--seed", "7"}, {"--seed", "7"}, "32780"},
      {"Dunmere", DUNMERE_EXE, {"sample"}, {}, "32772"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = Folder();
    const std::string file = (dir / (std::string(row.name) + ".json")).string();
    std::vector<std::string> save = row.save;
    save.insert(save.end(), {"--save", file});
    ASSERT_EQ(RunProgram("", row.exe, save), 0);

    const std::string opened = (dir / (std::string(row.name) + "_opened.png")).string();
    const std::string ran = (dir / (std::string(row.name) + "_ran.png")).string();
    ASSERT_EQ(RunProgram("SIM_SCREENSHOT=" + Quote(opened), row.exe, {file}), 0);
    ASSERT_EQ(RunProgram("SIM_SCREENSHOT=" + Quote(ran) + " SIM_SCREENSHOT_COMMANDS=" + row.commands, row.exe,
                         row.window),
              0);
    const QImage a(QString::fromStdString(opened)), b(QString::fromStdString(ran));
    // Two images that failed to load compare equal, so without this check missing screenshots
    // would pass. Checking one is enough: a null b then differs from a.
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the windows differ: " << opened << " and " << ran;
  }
}

TEST(FileArgument, AWordThatNamesNoFileStaysAMistypedSubcommand) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    std::vector<std::string> rest;
  };
  const std::vector<Row> rows = {
      {"no arguments", {}, "", {}},
      {"a file", {"saved.json"}, "saved.json", {}},
      {"a path", {"dir/saved"}, "dir/saved", {}},
      {"after an option and its value", {"--seed", "5", "a.json"}, "a.json", {"--seed", "5"}},
      {"after an option with its value joined",
       {"--seed=5", "a.json", "--threads", "2"},
       "a.json",
       {"--seed=5", "--threads", "2"}},
      {"an option's value is no file", {"--seed", "5.json"}, "", {"--seed", "5.json"}},
      {"a bare word", {"histogram"}, "", {"histogram"}},
      {"only the first", {"a.json", "b.json"}, "a.json", {"b.json"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // TakeFileArgument removes the file from the list it is given, so it works on a copy and the
    // remainder is compared too.
    std::vector<std::string> args = row.args;
    EXPECT_EQ(TakeFileArgument(args), row.file);
    EXPECT_EQ(args, row.rest);
  }
}

}  // namespace
