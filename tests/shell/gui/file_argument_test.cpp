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

#include "shell/cli/cli_program.h"
#include "shell/gui/run_gui.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

// Two tests cover a file given on the command line. The first saves an experiment in one run,
// takes a screenshot of a window opened on that file and another of a window that runs the
// experiment by command id, and compares the two images. The programs exchange data only through
// files in Folder(), so the save has to succeed before the opened window can be shown. The second
// calls TakeFileArgument in this process and checks both the name it returns and the arguments it
// leaves behind.
fs::path Folder() {
  const char* artifacts = std::getenv("SIM_ARTIFACTS");
  // The process id in the folder's name keeps test processes running at the same time out of each
  // other's files.
  const fs::path dir =
      fs::path(artifacts != nullptr && *artifacts != '\0' ? artifacts : fs::temp_directory_path()) /
      ("file_argument_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs a program's window offscreen; its exit code.
int RunProgram(const std::string& exe, const std::vector<std::string>& args) {
  ProgramOptions options;
  // The offscreen platform lets Qt open a window on a machine without a display.
  options.env = {{"QT_QPA_PLATFORM", std::string("offscreen")}};
  options.seconds = 60;
  return RunBuiltProgram(exe, args, options).code;
}

TEST(FileArgument, TheWindowShowsTheSavedExperimentAsItsOwnRun) {
  struct Row {
    const char* name;
    std::string exe;
    std::vector<std::string> save;  // the command line that saves the experiment
    std::vector<std::string> window;
    std::string commands;  // what the window runs itself, its dialog confirmed
  };
  // Quillet's seed 7 is in both lists, so the saved run and the window's own run start from the
  // same seed.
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
    // A failed save ends the test here, because the next run would have no file to open.
    ASSERT_EQ(RunProgram(row.exe, save), 0);

    const std::string opened = (dir / (std::string(row.name) + "_opened.png")).string();
    const std::string ran = (dir / (std::string(row.name) + "_ran.png")).string();
    ASSERT_EQ(RunProgram(row.exe, {file, "--screenshot", opened}), 0);
    std::vector<std::string> window = row.window;
    window.insert(window.end(), {"--screenshot", ran, "--commands", row.commands});
    ASSERT_EQ(RunProgram(row.exe, window), 0);
    const QImage a(QString::fromStdString(opened)), b(QString::fromStdString(ran));
    // Two null images compare equal, so a missing screenshot has to be ruled out before the
    // comparison means anything.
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
  // A word with a suffix or a slash counts as a file, while a bare word such as histogram stays.
  // In --seed 5.json the word belongs to the option before it.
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
    // TakeFileArgument removes the name from the vector it is given, so it works on a copy of the
    // row.
    std::vector<std::string> args = row.args;
    EXPECT_EQ(TakeFileArgument(args), row.file);
    EXPECT_EQ(args, row.rest);
  }
}

}  // namespace
