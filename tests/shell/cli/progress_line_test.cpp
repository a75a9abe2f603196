// The progress of a long command-line run: the line itself, and what a
// terminal (a pseudo-terminal here) and a file get from a real run.
#include "shell/cli/progress_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "tests/program_run.h"

namespace {

// One row of the table. The rate and the time left follow from done and seconds: 12,000 tests in 3
// seconds are 4,000 tests/s, and the other 88,000 then need 22 seconds, printed as 0:22.
struct LineCase {
  const char* name;
  const char* experiment;  // nullptr: a run that did not name itself
  std::uint64_t total, done;
  double seconds;
  int width;
  std::string line;
};

TEST(ProgressLine, CountBarRateAndTimeLeft) {
  const std::vector<LineCase> cases = {
      {"unnamed", nullptr, 0, 0, 1, 80, "Running the experiment..."},
      {"before the count", "P-levels", 0, 0, 1, 80, "P-levels..."},
      {"at the start", "P-levels", 100000, 0, 0.5, 100,
       "P-levels: 0 of 100,000 tests [>                                   ] --:-- left"},
      {"on the way", "P-levels", 100000, 12000, 3, 100,
       "P-levels: 12,000 of 100,000 tests [====>                               ] 4,000 tests/s, 0:22 left"},
      {"the bar keeps its width", "P-levels", 100000, 99999, 10, 100,
       "P-levels: 99,999 of 100,000 tests [===================================>] 10,000 tests/s, 0:00 left"},
      {"past the end by a rounding", "P-levels", 100000, 100007, 10, 100,
       "P-levels: 100,000 of 100,000 tests [====================================] 10,000 tests/s, 0:00 left"},
      {"a narrower terminal", "P-levels", 100000, 50000, 25, 79,
       "P-levels: 50,000 of 100,000 tests [=======>       ] 2,000 tests/s, 0:25 left"},
      {"too narrow for the bar", "P-levels", 100000, 12000, 3, 60,
       "P-levels: 12,000 of 100,000 tests  4,000 tests/s, 0:22 left"},
      {"too narrow for the rate", "P-levels", 100000, 12000, 3, 40, "P-levels: 12,000 of 100,000 tests"},
      {"hours left", "Power", 190000, 19, 10, 100,
       "Power: 19 of 190,000 tests [>                                      ] 2 tests/s, 27:46:30 left"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunControl control;
    // Name is skipped for the row without an experiment, which is how the fallback text "Running
    // the experiment..." is reached.
    if (c.experiment != nullptr) control.Name(c.experiment, "tests");
    control.SetTotal(c.total);
    control.AddDone(c.done);
    const std::string line = ProgressLine(control, c.seconds, c.width);
    EXPECT_EQ(line, c.line);
    // The lines are plain ASCII, so the byte count is also the number of columns taken.
    EXPECT_LE(static_cast<int>(line.size()), c.width);
  }
}

TEST(ProgressLine, Durations) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0:00"}, {0.4, "0:00"}, {59.6, "1:00"}, {754, "12:34"}, {3723, "1:02:03"}, {-5, "0:00"}};
  // Rounding comes before the split into minutes: 59.6 becomes 60 and carries to 1:00. Hours
  // appear only when needed, as in 3723 = 3600 + 2 * 60 + 3, and a negative time counts as zero.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Duration(seconds), text) << seconds;
}

// A run long enough to show its progress: over a second on one thread.
const std::vector<std::string> kLongRun = {"power", "--method", "bernoulli", "--repeats", "5000", "--size",
                                           "10000", "--p",      "0.05",      "--threads", "1"};

// What a terminal of `columns` shows of the run's standard error.
std::string OnATerminal(unsigned short columns) {
  int master = -1;
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  // The size is handed over at the fork, so the program finds the wanted width from its first look
  // at the terminal.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    // Standard output also points at the terminal after forkpty. Sending it away leaves only
    // standard error to be read by the parent.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the result itself is not the point
    std::vector<char*> argv = {const_cast<char*>(DUNMERE_EXE)};
    for (const std::string& a : kLongRun) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer to end the argument list.
    argv.push_back(nullptr);
    execv(DUNMERE_EXE, argv.data());
    // Reached only when execv fails. _exit ends the child at once, so it never goes on to run the
    // rest of the tests as a second copy.
    _exit(127);
  }
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The wait is at most 100 ms, so the deadline below is checked even while the program prints
    // nothing.
    if (poll(&p, 1, 100) > 0) {
      char buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      // Linux reports the closed far end of a pseudo-terminal as a read error rather than as end
      // of file, so both count as the end.
      if (n <= 0) break;  // the terminal closed with the program
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  // Reaps the child on both ways out of the loop, after a normal end and after the kill.
  waitpid(pid, nullptr, 0);
  close(master);
  return seen;
}

TEST(ProgressLine, ATerminalSeesTheBarAndThenAClearLine) {
  const std::string seen = OnATerminal(100);
  const std::size_t last = seen.rfind(" left");
  ASSERT_NE(last, std::string::npos) << seen;
  EXPECT_NE(seen.find("Power: "), std::string::npos) << seen;
  // 95,000 is the 5,000 repeats at each of the 19 points of the power curve.
  EXPECT_NE(seen.find(" of 95,000 tests ["), std::string::npos) << seen;
  EXPECT_NE(seen.find(" tests/s, "), std::string::npos) << seen;
  // Every line starts at the left edge and fits the terminal.
  std::size_t start = seen.find('\r');
  while (start != std::string::npos) {
    const std::size_t end = seen.find('\r', start + 1);
    const std::string line =
        seen.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (line.find(" left") != std::string::npos) {
      // Strictly below 100, so the last column stays free and the cursor cannot wrap to a new row.
      EXPECT_LT(line.size(), 100u) << line;
    }
    start = end;
  }
  // Then the line is wiped: blanks as wide as the last one, back to the edge.
  const std::size_t wipe = seen.find('\r', last);
  ASSERT_NE(wipe, std::string::npos);
  const std::size_t lineStart = seen.rfind('\r', last);
  // The text between the two carriage returns around the last " left". With returns at 500 and 590
  // the width is 89, and the wipe is a return, 89 blanks and a return, 91 characters in all.
  const std::size_t width = wipe - lineStart - 1;
  std::string blank(width + 2, ' ');
  blank.front() = blank.back() = '\r';
  EXPECT_EQ(seen.substr(wipe, blank.size()), blank);
}

TEST(ProgressLine, NothingWhenStandardErrorIsAFile) {
  // The same run as on the terminal, so it is long enough to have shown progress and its silence
  // means something.
  const ProgramResult r = RunBuiltProgram(DUNMERE_EXE, kLongRun);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find(" left"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

}  // namespace
