// Quillet's runs a window watches: P-Levels with a watch is the run without,
// at one thread and several, and each snapshot is what the plain definition
// gives for the run's first tests; the speed test's last snapshot draws its result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/run_watch.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/document/quillet_experiments.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "reference/power_reference.h"
#include "tests/watch_support.h"

namespace {

// Set again before each P-Levels run that is compared, so that the plain tests, the unwatched run
// and the watched run draw the same variates.
constexpr std::uint32_t kSeed = 12345u;

// Each test's p-value cell and hit, one plain test after another from the seed.
struct PlainTests {
  // Both vectors are indexed by the test's number in the run: test t fell in p-value cell cell[t],
  // and hit[t] is 1 if it was rejected, otherwise 0.
  std::vector<int> cell;
  std::vector<int> hit;
};

// Splits a run into its single tests by asking the reference for one test at a time. The random
// state is set once, before the loop, so test t begins where test t - 1 stopped and the sequence
// is that of one long run.
PlainTests PlainEach(const QuilletSettings& s) {
  const QuilletModel model = ModelOf(s);
  // The merge comes first because the reference takes over the merged cell map and the
  // probabilities of the first mergedCount cells.
  model.stacks->Merge();
  const power_reference::Setup setup{
      s.m_method, s.m_chopping != kChoppingQuantile, s.m_intervals, s.m_nEmp, s.m_nTh, s.m_sampleSize};
  const power_reference::Cells cells{
      model.stacks->cellMap,
      std::vector<double>(model.stacks->probabilities.begin(),
                          model.stacks->probabilities.begin() + model.stacks->mergedCount)};
  g_randomState = kSeed;
  PlainTests out;
  for (int t = 0; t < s.m_pvCycles; ++t) {
    // With one test per call the reject rate can only be 0 or 1, and the cell that counted 1 is
    // the one the p-value fell in. A test that filled no cell would shift the later entries of
    // cell against those of hit.
    const auto one = power_reference::PlainPLevels(setup, cells, s.m_pvIntervals, 1, s.m_alpha);
    for (int c = 0; c < s.m_pvIntervals; ++c)
      if (one.pvCounts[static_cast<std::size_t>(c)] == 1) out.cell.push_back(c);
    out.hit.push_back(one.rejectRate == 1.0 ? 1 : 0);
  }
  return out;
}

// The name only labels failures; the settings are listed in member order.
struct Row {
  const char* name;
  QuilletSettings settings;
};

// sampleSize, pvCycles, nEmp, nTh, intervals, pvIntervals, speedCount, alpha, speedStep, method, chopping
const Row kRows[] = {
    {"max equal width", {200, 900, 5, 5, 10, 50, 1000, 0.2, 2, 0, 0}},
    {"max quantile", {500, 700, 8, 8, 12, 20, 1000, 0.1, 2, 0, 1}},
    {"inverse equal width", {300, 1200, 4, 4, 10, 40, 1000, 0.05, 2, 1, 0}},
};

// Runs each row three ways from one seed: test by test, unwatched and watched. The unwatched run
// fixes the final result and the state after it, while the plain tests fix what every snapshot on
// the way must hold.
TEST(WatchedRuns, PLevelsWatchedIsTheRunUnwatchedAndEachSnapshotItsFirstTests) {
  for (const Row& row : kRows) {
    const QuilletSettings& s = row.settings;
    const PlainTests plain = PlainEach(s);
    for (int threads : {1, 3, 8}) {
      const std::string where = std::string(row.name) + " threads " + std::to_string(threads);
      const ThreadSettings scoped(threads);
      g_randomState = kSeed;
      RunControl quiet;
      const PLevelsResult alone = RunPLevels(s, quiet);
      const std::uint32_t after = g_randomState;
      g_randomState = kSeed;
      PLevelsResult watched;
      const auto seen = Watched<PLevelsResult>([&](RunControl& c) { return RunPLevels(s, c); }, watched);
      ASSERT_TRUE(alone.complete && watched.complete) << where;
      EXPECT_EQ(watched.pvDist.height, alone.pvDist.height) << where;
      EXPECT_EQ(watched.rejectRate, alone.rejectRate) << where;
      EXPECT_EQ(watched.model.stacks->counts, alone.model.stacks->counts) << where;
      EXPECT_EQ(g_randomState, after) << where;
      ASSERT_FALSE(seen.empty()) << where;
      // The last snapshot has to cover the whole run, or it could not stand for the result further
      // down.
      EXPECT_EQ(seen.back().units, static_cast<std::uint64_t>(s.m_pvCycles)) << where;
      for (const RunWatch::Snapshot& snap : seen) {
        // A snapshot's sums hold one count for each p-value cell and then the number of rejected
        // tests, so 50 intervals give 51 entries.
        std::vector<double> cells(static_cast<std::size_t>(s.m_pvIntervals) + 1, 0.0);
        for (std::uint64_t t = 0; t < snap.units; ++t) {
          cells[static_cast<std::size_t>(plain.cell[t])] += 1.0;
          cells.back() += plain.hit[t];
        }
        // The sums are whole numbers held exactly in doubles, so they can be compared for
        // equality. A match means that the snapshot covers tests 0 to units - 1 without a gap,
        // even when several threads finish their tests out of order.
        EXPECT_EQ(snap.sums, cells) << where << " after " << snap.units;
      }
      // Builds a result from the sums alone, as a window would do during the run. From the final
      // sums it must give the same bars and the same reject rate as the unwatched run.
      const PLevelsResult last = PLevelsSoFar(s, seen.back().sums, seen.back().units);
      EXPECT_EQ(last.pvDist.left, alone.pvDist.left) << where;
      EXPECT_EQ(last.pvDist.right, alone.pvDist.right) << where;
      EXPECT_EQ(last.pvDist.height, alone.pvDist.height) << where << ": the last snapshot draws the result";
      EXPECT_EQ(last.rejectRate, alone.rejectRate) << where;
    }
  }
}

// Timings differ from run to run, so the snapshots are compared with the result of the very run
// they came from, not with a second run.
TEST(WatchedRuns, SpeedTestSnapshotsHoldTheTimingsSoFar) {
  QuilletSettings s = kRows[0].settings;
  s.m_speedCount = 2000;
  SpeedTestResult watched;
  const auto seen = Watched<SpeedTestResult>([&](RunControl& c) { return RunSpeedTest(s, c); }, watched);
  ASSERT_TRUE(watched.complete);
  ASSERT_FALSE(seen.empty());
  for (const RunWatch::Snapshot& snap : seen) {
    const SpeedTestResult shown = SpeedTestSoFar(s, snap.sums, snap.units);
    // One unit is one finished timing, and each timing is one bar in either the maximum or the
    // inverse series.
    EXPECT_EQ(shown.speedMax.count + shown.speedInv.count, static_cast<int>(snap.units));
  }
  const SpeedTestResult last = SpeedTestSoFar(s, seen.back().sums, seen.back().units);
  EXPECT_EQ(last.speedMax.height, watched.speedMax.height);
  EXPECT_EQ(last.speedMax.left, watched.speedMax.left);
  EXPECT_EQ(last.speedInv.right, watched.speedInv.right);
  EXPECT_EQ(last.speedInv.height, watched.speedInv.height);
  EXPECT_EQ(last.xMax, watched.xMax);
  EXPECT_EQ(last.yMax, watched.yMax);
}

}  // namespace
