// The counting kernels against the plain definitions (reference/), under every
// lane instruction set the processor has and on several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/lanes.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "reference/power_reference.h"
#include "tests/lane_isa_cases.h"

namespace {

// The tests written with TEST_P run once for each lane instruction set, which GetParam() names in
// the failure messages.
class CountTest : public OnEveryLaneIsa {};

using power_reference::PlainPLevels;
using power_reference::PlainStatistic;
using Case = power_reference::Setup;

struct Named {
  const char* name;
  Case setup;
};

// The leading :: is needed: inside this namespace the plain name finds this one-argument function
// first, and the call with two arguments would not compile.
std::unique_ptr<Generator> MakeGenerator(const Case& s) { return ::MakeGenerator(s.method, s.nEmp); }

// Turns the reference's equalWidth flag into the chopping constant. The cells are built from nTh
// and the generator from nEmp, so a case can draw from one exponent and test against another.
std::unique_ptr<Stacks> MakeStacks(const Case& s) {
  return ::MakeStacks(s.equalWidth ? kChoppingEqualWidth : kChoppingQuantile, s.k, s.nTh, s.N);
}

// Hands the reference the cell map and probabilities of the tested object itself, so a difference
// points to the counting or the statistic and not to how the cells were built or merged. Entries
// past mergedCount are left out.
power_reference::Cells CellsOf(const Stacks& stacks) {
  return {stacks.cellMap, std::vector<double>(stacks.probabilities.begin(),
                                              stacks.probabilities.begin() + stacks.mergedCount)};
}

// Draws one whole sample from g_randomState and moves it on, so callers set the state before the
// call and read it afterwards.
std::vector<int> PlainCount(const Case& s, const Stacks& stacks) {
  return power_reference::PlainCount(s, CellsOf(stacks));
}

// The fields are method, equalWidth, k, nEmp, nTh and N. The first row is thus the maximum method
// on 10 equal-width cells, with exponent 5 on both sides and a sample of 100.
const Named kCases[] = {
    {"max equal width defaults", {0, true, 10, 5, 5, 100}},
    {"max quantile defaults", {0, false, 10, 5, 5, 100}},
    {"inverse equal width defaults", {1, true, 10, 5, 5, 100}},
    {"inverse quantile", {1, false, 7, 3, 4, 57}},
    {"max n1", {0, true, 5, 1, 1, 30}},
    {"max large n against small", {0, false, 20, 40, 3, 333}},
    {"max n0 draws once", {0, true, 5, 0, 1, 40}},
    {"inverse many cells", {1, true, 50, 2, 2, 1000}},
    {"max past a chunk", {0, false, 10, 17, 17, 1000}},
};

// Counts into cells that have not been merged. The reference runs on the process's state and the
// kernel on a state of its own, so the last check can show that the kernel changes only the state
// it was given.
TEST_P(CountTest, SampleMatchesPlainLoop) {
  const LaneIsa isa = GetParam();
  for (const Named& c : kCases) {
    const Case& s = c.setup;
    auto stacks = MakeStacks(s);
    auto generator = MakeGenerator(s);
    g_randomState = 2654435769u;
    const std::vector<int> expected = PlainCount(s, *stacks);
    const std::uint32_t after = g_randomState;

    g_randomState = 3u;  // the process's state, which the count leaves alone
    std::uint32_t state = 2654435769u;
    stacks->counts.assign(s.k, 7);  // stale counts must be cleared
    stacks->Count(*generator, state);
    EXPECT_EQ(stacks->counts, expected) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(state, after) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(g_randomState, 3u) << c.name << " " << std::string(LaneIsaName(isa));
  }
}

TEST_P(CountTest, MergedSampleTestMatchesPlainLoop) {
  const LaneIsa isa = GetParam();
  for (const Named& c : kCases) {
    const Case& s = c.setup;
    auto stacks = MakeStacks(s);
    try {
      // A case whose merge is refused has no statistic to compare, so it is skipped.
      stacks->Merge();
    } catch (const MergeError&) {
      continue;
    }
    auto generator = MakeGenerator(s);
    g_randomState = 99u;
    const std::vector<int> expected = PlainCount(s, *stacks);
    const double t = PlainStatistic(s, CellsOf(*stacks), expected);
    const std::uint32_t after = g_randomState;

    g_randomState = 99u;
    // Here the process's state is itself the argument, the other way a caller may pass it.
    stacks->Count(*generator, g_randomState);
    EXPECT_EQ(stacks->counts, expected) << c.name << " " << std::string(LaneIsaName(isa));
    // Compared exactly: the statistic must do its floating-point work so that it rounds just as
    // the plain definition does.
    EXPECT_EQ(stacks->Statistic(), t) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(g_randomState, after) << c.name << " " << std::string(LaneIsaName(isa));
  }
}

TEST_P(CountTest, PLevelsRunMatchesPlainLoop) {
  const LaneIsa isa = GetParam();
  for (const Named& c : kCases) {
    const Case& s = c.setup;
    auto cells = MakeStacks(s);
    try {
      cells->Merge();
    } catch (const MergeError&) {
      continue;
    }
    auto generator = MakeGenerator(s);
    g_randomState = 1u;
    // 37 tests counted into 13 p-value cells at a level of 0.2. The reference also returns the
    // counts of its last test and its final state.
    const power_reference::PLevelsResult expected = PlainPLevels(s, CellsOf(*cells), 13, 37, 0.2);

    g_randomState = 3u;  // the process's state, which the run leaves alone
    std::uint32_t state = 1u;
    GeneratorP_values pv(generator.get(), cells.get());
    StacksPV bins(13, 37, 0.2);
    bins.Count(pv, state);
    EXPECT_EQ(bins.counts, expected.pvCounts) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(bins.rejectRate, expected.rejectRate) << c.name << " " << std::string(LaneIsaName(isa));
    // After a run the cells hold the sample of the last test, just as if the tests had been done
    // one by one.
    EXPECT_EQ(cells->counts, expected.lastCounts) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(state, expected.state) << c.name << " " << std::string(LaneIsaName(isa));
    EXPECT_EQ(g_randomState, 3u) << c.name << " " << std::string(LaneIsaName(isa));
  }
}

// A test drawn through GeneratorP_values::Draw, as a generator of p-values of
// a type the kernels do not know would be: one plain test per call.
TEST(GeneratorPValues, DrawIsOneSampleTest) {
  for (const Named& c : kCases) {
    const Case& s = c.setup;
    auto cells = MakeStacks(s);
    try {
      cells->Merge();
    } catch (const MergeError&) {
      continue;
    }
    auto generator = MakeGenerator(s);
    g_randomState = 77u;
    const std::vector<int> counts = PlainCount(s, *cells);
    const double t = PlainStatistic(s, CellsOf(*cells), counts);
    // The double subtraction is not redundant, since the comparison below is exact and 1 - (1 - x)
    // rounds: a tail of 1e-17 becomes 0. The degrees of freedom are one less than the merged
    // cells, so 5 cells give 4.
    const double p = 1.0 - (1.0 - Chi2Tail(t, cells->mergedCount - 1));
    const std::uint32_t after = g_randomState;

    g_randomState = 3u;
    std::uint32_t state = 77u;
    GeneratorP_values pv(generator.get(), cells.get());
    EXPECT_EQ(pv.Draw(state), p) << c.name;
    EXPECT_EQ(cells->counts, counts) << c.name;
    EXPECT_EQ(state, after) << c.name;
    EXPECT_EQ(g_randomState, 3u) << c.name;
  }
}

// One P-Levels run: kPv p-value cells, cycles tests and the level alpha, on the cells and
// generator of setup. Most block sizes do not divide the number of tests, so the last block is
// short: 101 tests in blocks of 7 make 14 full blocks and one of 3.
struct RunRow {
  Named setup;
  int kPv, cycles;
  double alpha;
  int blockSize;  // 0: chosen by the run
};

// Runs counting 2^16 variates or more count by the state thresholds.
const RunRow kRuns[] = {
    {{"max H defaults", {0, true, 10, 5, 5, 100}}, 50, 101, 0.2, 7},
    {{"max Q defaults", {0, false, 10, 5, 5, 100}}, 50, 101, 0.2, 3},
    {{"inverse H", {1, true, 10, 5, 5, 100}}, 20, 53, 0.2, 5},
    {{"inverse Q", {1, false, 7, 3, 4, 57}}, 10, 31, 0.5, 4},
    {{"max H one test per block", {0, true, 12, 33, 30, 71}}, 9, 29, 0.3, 1},
    {{"max Q thresholds", {0, false, 20, 50, 50, 1000}}, 50, 67, 0.2, 9},
    {{"max H thresholds", {0, true, 20, 50, 50, 1000}}, 50, 67, 0.2, 10},
    {{"inverse H thresholds", {1, true, 20, 3, 3, 700}}, 50, 101, 0.05, 11},
    {{"inverse Q thresholds", {1, false, 10, 5, 5, 1000}}, 30, 70, 0.2, 13},
    {{"max n1 Q thresholds", {0, false, 40, 1, 2, 1300}}, 50, 60, 0.5, 7},
    {{"max n1 H 50 cells thresholds", {0, true, 50, 1, 1, 9999}}, 50, 8, 0.5, 3},
    {{"max n 100 Q thresholds", {0, false, 10, 100, 100, 10000}}, 20, 7, 0.2, 2},
    {{"block larger than run", {0, true, 10, 5, 5, 100}}, 50, 20, 0.2, 1000},
    {{"max chosen blocks", {0, true, 20, 50, 50, 1000}}, 50, 200, 0.2, 0},
    {{"inverse chosen blocks", {1, false, 10, 5, 5, 10000}}, 50, 120, 0.2, 0},
};

// Compares the run at each thread count with a single plain run. Block size and thread count may
// change who does the work, but not the counts, the reject rate, the last sample or the final
// state.
TEST_P(CountTest, PLevelsRunIsTheSameOnAnyThreads) {
  const LaneIsa isa = GetParam();
  // The rows lie on both sides of the 2^16 = 65536 variates at which counting changes its way: 100
  // * 101 = 10100 stays below, while 1000 * 67 = 67000 is just above.
  for (const RunRow& r : kRuns) {
    const Case& s = r.setup.setup;
    auto cells = MakeStacks(s);
    // Not guarded, unlike the merges in the tests above, so a new row must have settings whose
    // merge is accepted.
    cells->Merge();
    auto generator = MakeGenerator(s);
    g_randomState = 12345u;
    const power_reference::PLevelsResult expected =
        PlainPLevels(s, CellsOf(*cells), r.kPv, r.cycles, r.alpha);
    for (int threads : {1, 2, 3, 8}) {
      SetThreadCount(threads);
      g_randomState = 3u;  // the process's state, which no worker touches
      std::uint32_t state = 12345u;
      // The cells and the generator are shared by all thread counts, so each run also has to
      // replace the counts the one before it left.
      GeneratorP_values pv(generator.get(), cells.get());
      StacksPV bins(r.kPv, r.cycles, r.alpha);
      bins.blockSize = r.blockSize;
      RunControl control;
      bins.SetRunControl(&control);
      bins.Count(pv, state);
      const std::string where = std::string(r.setup.name) + " threads " + std::to_string(threads) + " " +
                                std::string(LaneIsaName(isa));
      EXPECT_EQ(bins.counts, expected.pvCounts) << where;
      EXPECT_EQ(bins.rejectRate, expected.rejectRate) << where;
      EXPECT_EQ(cells->counts, expected.lastCounts) << where;
      EXPECT_EQ(state, expected.state) << where;
      EXPECT_EQ(g_randomState, 3u) << where;
      // Progress must reach exactly 1, also when the last block is short or the block is larger
      // than the run.
      EXPECT_EQ(control.Fraction(), 1.0) << where;
    }
  }
  // The thread count outlives the test, so without this call later tests would run with the 8
  // threads set last.
  SetThreadCount(0);
}

TEST(Count, StoppedPLevelsRunIsIncomplete) {
  const Case s{0, true, 10, 5, 5, 100};
  auto cells = MakeStacks(s);
  cells->Merge();
  auto generator = MakeGenerator(s);
  for (int threads : {1, 4}) {
    SetThreadCount(threads);
    RunControl control;
    // Cancelling before the run starts makes the stop certain; a cancel during the run would
    // depend on timing.
    control.RequestCancel();
    GeneratorP_values pv(generator.get(), cells.get());
    StacksPV bins(10, 500, 0.2);
    bins.blockSize = 10;
    bins.SetRunControl(&control);
    g_randomState = 5u;
    bins.Count(pv, g_randomState);
    // A reject rate of -1 marks a run that did not finish, a value no finished run can give.
    EXPECT_EQ(bins.rejectRate, -1.0) << threads;
    EXPECT_LT(control.Fraction(), 1.0) << threads;
    // Stopped before its first test, a run on one thread has drawn nothing.
    if (threads == 1) {
      EXPECT_EQ(g_randomState, 5u);
    }
  }
  SetThreadCount(0);
}

}  // namespace

// Supplies the instruction sets to the TEST_P tests, which have no parameter to run with
// otherwise. The plain TEST cases run once regardless.
INSTANTIATE_ON_EVERY_LANE_ISA(CountTest);
