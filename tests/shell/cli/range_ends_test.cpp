// Both programs run from the command line at the ends of every range their
// dialogs confirm: each run finishes (or is refused with the merge text), a
// value below the smallest one is refused with exit code 2 and nothing on
// standard output, and the state a run leaves is its seed advanced by the
// draws it made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "tests/program_run.h"

namespace {

using Outcome = ProgramResult;

Outcome Start(const char* program, const std::vector<std::string>& args) {
  return RunBuiltProgram(program, args);
}

std::string Joined(const std::vector<std::string>& args) { return JoinedArgs(args); }

// Text without a newline comes back whole, because find then gives npos and substr takes
// everything.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The value of a top-level JSON key holding an unsigned integer.
std::uint64_t JsonUnsigned(const std::string& json, const std::string& key) {
  // Searches from the end, so an equal key nested earlier in the object does not win over the one
  // printed last.
  const std::size_t at = json.rfind("\"" + key + "\":");
  // All 64 bits set stands for a missing key. No 32-bit state can equal it, so a comparison with
  // one fails instead of passing by chance.
  if (at == std::string::npos) return ~std::uint64_t{0};
  // The 3 covers the two quotes and the colon: for randomState the number starts 11 + 3 = 14
  // characters after the match. strtoull stops at the comma or brace behind it.
  return std::strtoull(json.c_str() + at + key.size() + 3, nullptr, 10);
}

struct Finishing {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int code;                           // 0 done, 1 the merge was refused
  std::vector<std::string> contains;  // pieces of the JSON object
};

// The ASSERT leaves only this function, so when one row fails the caller still goes on to the
// next.
void ExpectFinishes(const Finishing& row) {
  std::vector<std::string> args = row.args;
  args.push_back("--json");
  // Written with an equals sign, while the rows give option and value as two arguments; both forms
  // have to work.
  args.push_back("--threads=2");
  const Outcome r = Start(row.program, args);
  ASSERT_EQ(r.code, row.code) << row.name << ":" << Joined(row.args) << "\n" << r.err;
  EXPECT_EQ(r.out.front(), '{') << row.name;
  // Expected for a refused merge as well, because the state is reported even when there is no
  // result.
  EXPECT_NE(r.out.find("\"randomState\":"), std::string::npos) << row.name;
  for (const std::string& piece : row.contains)
    EXPECT_NE(r.out.find(piece), std::string::npos) << row.name << ": no " << piece << " in\n" << r.out;
  if (row.code == 1) {
    // The text is accepted with and without the exclamation mark, so the check serves the rows of
    // either program.
    EXPECT_TRUE(FirstLine(r.err) == "d.f. == 0" || FirstLine(r.err) == "d.f. == 0!")
        << row.name << ": " << r.err;
  }
}

struct Refused {
  const char* program;
  std::vector<std::string> args;
  const char* message;  // the first line on standard error
};

// The expected line is compared exactly, program name included. Only the first line counts, so
// further help on standard error does not matter.
void ExpectRefused(const Refused& row) {
  const Outcome r = Start(row.program, row.args);
  EXPECT_EQ(r.code, 2) << Joined(row.args);
  EXPECT_EQ(r.out, "") << Joined(row.args);
  EXPECT_EQ(FirstLine(r.err), row.message) << Joined(row.args);
}

}  // namespace

TEST(ShellRangeEnds, DunmereFinishesAtTheEndsOfEveryRange) {
  const char* d = DUNMERE_EXE;
  // Several results can be told in advance. With p 1 every variate is the same, so there is one
  // cell, no degree of freedom and a p-value of 1; the P-Levels curve then stays at 0 until its
  // last point. With alpha 1 every test rejects and the whole power curve is 1. A reversed time
  // segment is put in order, so 0.99 to 0.5 is reported as 0.5 to 0.99.
  const std::vector<Finishing> rows = {
      {"sample, smallest p, Bernoulli",
       d,
       {"sample", "--method", "bernoulli", "--p", "0.0001", "--size", "300"},
       0,
       {}},
      {"sample, smallest p, exponential, largest size",
       d,
       {"sample", "--method", "exponential", "--p", "0.0001", "--size", "1000000"},
       0,
       {"\"sampleSize\":1000000"}},
      {"sample, smallest p, inverse",
       d,
       {"sample", "--method", "inverse", "--p", "0.0001", "--size", "2000"},
       0,
       {}},
      {"sample, p 1, largest size, Bernoulli",
       d,
       {"sample", "--method", "bernoulli", "--p", "1", "--size", "1000000"},
       0,
       {"\"cells\":1,", "\"df\":0,", "\"pValue\":1}"}},
      {"sample, p 1, largest size, inverse",
       d,
       {"sample", "--method", "inverse", "--p", "1", "--size", "1000000"},
       0,
       {"\"cells\":1,", "\"pValue\":1}"}},
      // A whole table below 5 expected values is one group.
      {"sample, size 1", d, {"sample", "--size", "1"}, 0, {"\"df\":0,", "\"chi2\":0,", "\"pValue\":1}"}},
      {"sample, size 4, smallest p",
       d,
       {"sample", "--size", "4", "--p", "0.0001"},
       0,
       {"\"df\":0,", "\"pValue\":1}"}},
      {"p-levels, smallest p and p-hyp, largest size",
       d,
       {"p-levels", "--method", "exponential", "--p", "0.00001", "--p-hyp", "0.00001", "--size", "100000",
        "--repeats", "1"},
       0,
       {"\"curve\":[0,"}},
      {"p-levels, smallest p, Bernoulli",
       d,
       {"p-levels", "--method", "bernoulli", "--p", "0.00001", "--p-hyp", "0.00001", "--size", "5",
        "--repeats", "2"},
       0,
       {}},
      {"p-levels, p and p-hyp 1",
       d,
       {"p-levels", "--p", "1", "--p-hyp", "1", "--size", "100000", "--repeats", "3"},
       0,
       {"\"curve\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]"}},
      {"p-levels, largest repeats, size 1", d, {"p-levels", "--size", "1", "--repeats", "100000"}, 0, {}},
      {"power, smallest p, largest size",
       d,
       {"power", "--method", "exponential", "--p", "0.01", "--size", "100000", "--repeats", "1"},
       0,
       {}},
      {"power, alpha 1",
       d,
       {"power", "--alpha", "1", "--size", "20", "--repeats", "5"},
       0,
       {"\"curve\":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"}},
      {"power, tiny alpha, largest repeats",
       d,
       {"power", "--alpha", "1e-300", "--size", "1", "--repeats", "100000", "--method", "inverse"},
       0,
       {}},
      {"power, p 1", d, {"power", "--p", "1", "--size", "100000", "--repeats", "2"}, 0, {}},
      {"time, size 1, whole segment", d, {"time", "--size", "1", "--from", "0.01", "--to", "0.99"}, 0, {}},
      {"time, largest size, segment reversed",
       d,
       {"time", "--size", "100000", "--from", "0.99", "--to", "0.5"},
       0,
       {"\"pFrom\":0.5,", "\"pTo\":0.98999999999999999"}},
  };
  for (const Finishing& row : rows) ExpectFinishes(row);
}

TEST(ShellRangeEnds, QuilletFinishesAtTheEndsOfEveryRange) {
  const char* q = QUILLET_EXE;
  // With exponent 10000 the chance of a value below 0.98 is 0.98 to the power 10000, practically
  // nothing, so 50 equal-width cells merge into one and the test is refused. Quantile cells share
  // the probability evenly: 10000 variates give 200 expected in each, all 50 cells stay and df is
  // 49. Likewise a sample of 10 in 5 quantile cells expects 2 in each and is refused, while a
  // sample of 50 expects 10 and runs.
  const std::vector<Finishing> rows = {
      {"sample test, smallest everything",
       q,
       {"sample-test", "--seed", "3", "--sample-size", "10", "--n-emp", "1", "--n-th", "1", "--intervals",
        "5"},
       1,
       {"\"error\":\"d.f. == 0!\""}},
      // All the probability in the last equal-width cell: nothing to test.
      {"sample test, largest sizes, max",
       q,
       {"sample-test", "--seed", "3", "--sample-size", "10000", "--n-emp", "10000", "--n-th", "10000",
        "--intervals", "50"},
       1,
       {"\"error\":\"d.f. == 0!\""}},
      {"sample test, largest sizes, max, quantile",
       q,
       {"sample-test", "--seed", "3", "--sample-size", "10000", "--n-emp", "10000", "--n-th", "10000",
        "--intervals", "50", "--chopping", "quantile"},
       0,
       {"\"df\":49,"}},
      {"sample test, exponents 1 and 10000, quantile",
       q,
       {"sample-test", "--seed", "3", "--sample-size", "10000", "--n-emp", "1", "--n-th", "10000",
        "--intervals", "50", "--chopping", "quantile", "--method", "inverse"},
       0,
       {}},
      {"sample test, exponents 10000 and 1",
       q,
       {"sample-test", "--seed", "3", "--sample-size", "10000", "--n-emp", "10000", "--n-th", "1",
        "--intervals", "50"},
       0,
       {}},
      {"p-levels, smallest cycles, alpha 0",
       q,
       {"p-levels", "--seed", "3", "--pv-cycles", "100", "--alpha", "0", "--pv-intervals", "5"},
       0,
       {"\"rejectRate\":0,"}},
      {"p-levels, alpha 1, 50 cells",
       q,
       {"p-levels", "--seed", "3", "--pv-cycles", "100", "--alpha", "1", "--pv-intervals", "50",
        "--intervals", "50", "--sample-size", "10000", "--chopping", "quantile"},
       0,
       {}},
      {"p-levels, largest cycles, smallest sample",
       q,
       {"p-levels", "--seed", "3", "--pv-cycles", "100000", "--sample-size", "10", "--n-emp", "1", "--n-th",
        "1", "--intervals", "5", "--chopping", "quantile"},
       1,
       {"\"error\":"}},
      {"p-levels, largest cycles",
       q,
       {"p-levels", "--seed", "3", "--pv-cycles", "100000", "--sample-size", "50", "--n-emp", "1", "--n-th",
        "1", "--intervals", "5", "--chopping", "quantile"},
       0,
       {}},
      {"speed test, smallest count, largest step",
       q,
       {"speed-test", "--seed", "3", "--speed-count", "1000", "--speed-step", "50"},
       0,
       {}},
      {"speed test, smallest step",
       q,
       {"speed-test", "--seed", "3", "--speed-count", "1000", "--speed-step", "1"},
       0,
       {}},
  };
  for (const Finishing& row : rows) ExpectFinishes(row);
}

TEST(ShellRangeEnds, ValuesBeyondTheRangesAreRefused) {
  const char* d = DUNMERE_EXE;
  const char* q = QUILLET_EXE;
  // The limits belong to the experiment, not to the option: --p starts at 0.0001 for sample, at
  // 0.00001 for p-levels and at 0.01 for power, so each needs its own row. The last row is one
  // below the smallest 32-bit integer; it must get the message about the range, not the one about
  // text that is no integer.
  const std::vector<Refused> rows = {
      {d, {"sample", "--p", "0.00009"}, "Dunmere: --p: Please enter a number between 0.0001 and 1."},
      {d, {"sample", "--p", "0"}, "Dunmere: --p: Please enter a number between 0.0001 and 1."},
      {d, {"sample", "--p", "1e-300"}, "Dunmere: --p: Please enter a number between 0.0001 and 1."},
      {d, {"sample", "--p", "-1"}, "Dunmere: --p: Please enter a number between 0.0001 and 1."},
      {d, {"sample", "--size", "0"}, "Dunmere: --size: Please enter an integer between 1 and 1000000."},
      {d, {"p-levels", "--p", "0.000009"}, "Dunmere: --p: Please enter a number between 1e-05 and 1."},
      {d,
       {"p-levels", "--p-hyp", "0.000009"},
       "Dunmere: --p-hyp: Please enter a number between 1e-05 and 1."},
      {d, {"p-levels", "--size", "0"}, "Dunmere: --size: Please enter an integer between 1 and 100000."},
      {d,
       {"p-levels", "--repeats", "0"},
       "Dunmere: --repeats: Please enter an integer between 1 and 100000."},
      {d, {"power", "--p", "0.009"}, "Dunmere: --p: Please enter a number between 0.01 and 1."},
      {d, {"power", "--alpha", "0"}, "Dunmere: --alpha: Please enter a number above 0 up to 1."},
      {d, {"power", "--repeats", "0"}, "Dunmere: --repeats: Please enter an integer between 1 and 100000."},
      {d, {"time", "--from", "0.009"}, "Dunmere: --from: Please enter a number from 0.01 to below 1."},
      {d, {"time", "--to", "0"}, "Dunmere: --to: Please enter a number from 0.01 to below 1."},
      {d, {"time", "--size", "0"}, "Dunmere: --size: Please enter an integer between 1 and 100000."},
      {q,
       {"sample-test", "--sample-size", "9"},
       "Quillet0.2b: --sample-size: Please enter an integer between 10 and 10000."},
      {q,
       {"p-levels", "--pv-cycles", "99"},
       "Quillet0.2b: --pv-cycles: Please enter an integer between 100 and 100000."},
      {q,
       {"sample-test", "--n-emp", "0"},
       "Quillet0.2b: --n-emp: Please enter an integer between 1 and 10000."},
      {q,
       {"sample-test", "--n-th", "0"},
       "Quillet0.2b: --n-th: Please enter an integer between 1 and 10000."},
      {q,
       {"sample-test", "--intervals", "4"},
       "Quillet0.2b: --intervals: Please enter an integer between 5 and 50."},
      {q,
       {"p-levels", "--pv-intervals", "4"},
       "Quillet0.2b: --pv-intervals: Please enter an integer between 5 and 50."},
      {q,
       {"speed-test", "--speed-count", "999"},
       "Quillet0.2b: --speed-count: Please enter an integer between 1000 and 10000000."},
      {q, {"p-levels", "--alpha", "-0.1"}, "Quillet0.2b: --alpha: Please enter a number between 0 and 1."},
      {q,
       {"speed-test", "--speed-step", "0"},
       "Quillet0.2b: --speed-step: Please enter an integer between 1 and 50."},
      {q,
       {"sample-test", "--sample-size", "-2147483649"},
       "Quillet0.2b: --sample-size: Please enter an integer between 10 and 10000."},
  };
  for (const Refused& row : rows) ExpectRefused(row);
}

// The state printed after a run is the seed advanced by the run's draws,
// counted here with plain loops.
TEST(ShellRangeEnds, PrintedStateIsTheSeedAdvancedByTheDraws) {
  // Repeats the Bernoulli method's draws to count them, as their number depends on the values
  // drawn. A variate takes draws until one reaches 1 - p: with p 0.3 a draw below 0.7 is a
  // failure, so 1000 variates need about 3,300 draws. The state is a copy, and the caller's seed
  // stays as it was.
  auto bernoulliDraws = [](std::uint32_t state, int n, double p) {
    std::uint64_t draws = 0;
    for (int i = 0; i < n; ++i) {
      do {
        // Unsigned 32-bit arithmetic wraps round, and the generator relies on that; a wider type
        // would give other values.
        state *= 663608941u;
        ++draws;
      } while (static_cast<double>(state) * 2.32830643654e-10 < 1.0 - p);
    }
    return draws;
  };
  // The seed here is the one the run really starts from. An even --seed is made odd, so 8 stands
  // as 9 and 4 as 5, and the rows without --seed start from 1.
  struct Row {
    const char* program;
    std::vector<std::string> args;
    std::uint32_t seed;
    // The product of everything that draws. The maximum method takes one draw per unit of the
    // exponent: 100 variates with exponent 7 take 700, while the inverse method takes 333 for 333.
    // P-Levels multiplies by its cycles, 250 * 40 * 5 = 50,000, with 5 the default exponent. Power
    // has 19 points, so 19 * 30 * 7 = 3,990. In the speed test 3 * (1 + ... + 10) = 165 draws per
    // variate and 10 more by the inverse method make 175,000 for 1000 variates.
    std::uint64_t draws;
  } rows[] = {
      {DUNMERE_EXE, {"sample", "--method", "exponential", "--size", "1000"}, 1u, 1000},
      {DUNMERE_EXE,
       {"sample", "--method", "bernoulli", "--size", "1000", "--p", "0.3"},
       1u,
       bernoulliDraws(1u, 1000, 0.3)},
      {DUNMERE_EXE,
       {"p-levels", "--method", "inverse", "--size", "30", "--repeats", "70", "--seed", "8"},
       9u,
       30 * 70},
      {DUNMERE_EXE,
       {"power", "--method", "exponential", "--size", "30", "--repeats", "7", "--seed", "11"},
       11u,
       19 * 30 * 7},
      {QUILLET_EXE, {"sample-test", "--seed", "5", "--n-emp", "7"}, 5u, 100 * 7},
      {QUILLET_EXE, {"sample-test", "--seed", "5", "--method", "inverse", "--sample-size", "333"}, 5u, 333},
      {QUILLET_EXE,
       {"p-levels", "--seed", "4", "--pv-cycles", "250", "--sample-size", "40"},
       5u,
       250 * 40 * 5},
      // The speed test's exponents 3, 6, ..., 30 by the maximum method, then one draw per variate.
      {QUILLET_EXE,
       {"speed-test", "--seed", "5", "--speed-count", "1000", "--speed-step", "3"},
       5u,
       1000 * 3 * 55 + 1000 * 10},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back("--json");
    const Outcome r = Start(row.program, args);
    ASSERT_EQ(r.code, 0) << Joined(row.args) << "\n" << r.err;
    // One draw too many or too few gives another state, so this checks the exact number of draws
    // and not only that the run finished.
    EXPECT_EQ(JsonUnsigned(r.out, "randomState"), RandomState::Advance(row.seed, row.draws))
        << Joined(row.args);
  }
}
