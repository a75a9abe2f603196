// Runs a window watches: the result with a watch is the one without, at one
// thread and several, and every snapshot taken while the run goes is what the
// plain definitions give for the run's first samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_experiments.h"
#include "geometric/model/sample.h"
#include "geometric/model/timing.h"
#include "reference/geometric_reference.h"
#include "tests/dunmere_describe.h"
#include "tests/title_host.h"
#include "tests/watch_support.h"

namespace {

using geometric_reference::PlainRepeatTests;
using geometric_reference::PlainValues;

// g_randomState is set back to this before each run that is compared draw for draw, since a run
// leaves the state advanced.
constexpr std::uint32_t kSeed = 1;

// The plain p-values of `samples` samples in groups of `repeats`, group g
// against hypotheses[g], from the seed.
std::vector<double> PlainPValues(int method, int n, double p, int repeats,
                                 const std::vector<double>& hypotheses) {
  // The groups continue one random sequence, as the run does, and group g fills the places from g
  // * repeats on: with 30 repeats, group 2 fills 60 to 89. The global state is left advanced, so
  // callers seed again before their own run.
  g_randomState = kSeed;
  std::vector<double> pv(hypotheses.size() * static_cast<std::size_t>(repeats));
  for (std::size_t g = 0; g < hypotheses.size(); ++g)
    PlainRepeatTests(pv.data() + g * static_cast<std::size_t>(repeats), repeats, method, n, p, hypotheses[g]);
  return pv;
}

// Both repeat tests share these rows, each reading the second value in its own way. Power cuts the
// repeats to a tenth.
struct RepeatsRow {
  const char* name;
  int method;
  double p;
  int size;
  double second;  // P-levels: pHyp; Power: alpha
  int repeats;
};

const RepeatsRow kRepeats[] = {
    {"bernoulli", 0, 0.3, 40, 0.3, 300},        {"bernoulli small p", 0, 0.02, 30, 0.03, 120},
    {"exponential", 1, 0.2, 50, 0.25, 400},     {"inverse", 2, 0.4, 60, 0.4, 350},
    {"inverse small p", 2, 0.01, 30, 0.01, 80},
};

TEST(WatchedRuns, PLevelsWatchedIsTheRunUnwatchedAndEachSnapshotItsFirstSamples) {
  for (const RepeatsRow& r : kRepeats) {
    const PLevelsSettings s{r.method, r.p, r.size, r.second, r.repeats};
    // The plain p-values serve every thread count below. Note the argument order: size comes
    // before p here, but after p in PLevelsSettings.
    const std::vector<double> plain = PlainPValues(r.method, r.size, r.p, r.repeats, {r.second});
    for (int threads : {1, 3, 8}) {
      const std::string where = std::string(r.name) + " threads " + std::to_string(threads);
      const ThreadSettings scoped(threads);
      g_randomState = kSeed;
      RunControl quiet;
      const RepeatsResult alone = ::Run(s, quiet);
      // The state after the unwatched run is kept because watching must neither use draws nor skip
      // them.
      const std::uint32_t after = g_randomState;
      g_randomState = kSeed;
      RepeatsResult watched;
      // Watched hands back the snapshots and puts the run's own result in its second argument.
      const auto seen = Watched<RepeatsResult>([&](RunControl& c) { return ::Run(s, c); }, watched);
      ASSERT_TRUE(alone.complete && watched.complete) << where;
      EXPECT_EQ(watched.record.curve, alone.record.curve) << where;
      EXPECT_EQ(watched.record.draws, alone.record.draws) << where;
      EXPECT_EQ(g_randomState, after) << where;
      ASSERT_FALSE(seen.empty()) << where;
      // The last snapshot has to cover all the repeats; the comparison after the loop depends on
      // it.
      EXPECT_EQ(seen.back().units, static_cast<std::uint64_t>(r.repeats)) << where;
      for (const RunWatch::Snapshot& snap : seen) {
        const int m = static_cast<int>(snap.units);
        if (m == 0) continue;  // the run's start, which the window does not draw
        // The curve is rebuilt from the snapshot's sums alone: a record that has not run gets the
        // settings, then the sums so far.
        Repeats shown = UnrunRecord(s);
        shown.Configure(s.m_size, s.m_repeats, MethodOfIndex(s.m_method), s.m_p, s.m_pHyp,
                        PLevelsSettings::kAlpha);
        shown.PLevelsSoFar(snap.sums, snap.units);
        // With several threads too, a snapshot of m units must stand for the first m samples of
        // the sequence, not for whichever m were finished first.
        const std::vector<double> first(plain.begin(), plain.begin() + m);
        // Point i belongs to level i / 20, so point 7 is the share at 0.35. The comparison is
        // exact, with no tolerance.
        for (int i = 0; i < 21; ++i)
          EXPECT_EQ(shown.curve[i], geometric_reference::PlainShare(first, i / 20.0))
              << where << " after " << m << " point " << i;
        // The record reports the samples seen so far, not the number configured.
        EXPECT_EQ(shown.repeats, m);
      }
      Repeats last = UnrunRecord(s);
      last.Configure(s.m_size, s.m_repeats, MethodOfIndex(s.m_method), s.m_p, s.m_pHyp,
                     PLevelsSettings::kAlpha);
      last.PLevelsSoFar(seen.back().sums, seen.back().units);
      EXPECT_EQ(last.curve, alone.record.curve) << where << ": the last snapshot draws the result";
    }
  }
}

TEST(WatchedRuns, PowerWatchedIsTheRunUnwatchedAndEachSnapshotItsFirstSamples) {
  // The 19 hypotheses are 0.05 to 0.95. Their order matters, because the run takes its samples
  // hypothesis by hypothesis.
  std::vector<double> hypotheses;
  for (int i = 1; i <= 19; ++i) hypotheses.push_back(i / 20.0);
  for (const RepeatsRow& r : kRepeats) {
    // Each hypothesis gets this many samples, so the work is 19 times as large: 300 becomes 30, or
    // 570 samples in all. The lower limit of 3 guards rows with few repeats.
    const int repeats = std::max(r.repeats / 10, 3);
    const PowerSettings s{r.method, r.p, r.size, r.second, repeats};
    const std::vector<double> plain = PlainPValues(r.method, r.size, r.p, repeats, hypotheses);
    for (int threads : {1, 4}) {
      const std::string where = std::string(r.name) + " threads " + std::to_string(threads);
      const ThreadSettings scoped(threads);
      g_randomState = kSeed;
      RunControl quiet;
      const RepeatsResult alone = ::Run(s, quiet);
      g_randomState = kSeed;
      RepeatsResult watched;
      const auto seen = Watched<RepeatsResult>([&](RunControl& c) { return ::Run(s, c); }, watched);
      EXPECT_EQ(watched.record.curve, alone.record.curve) << where;
      ASSERT_FALSE(seen.empty()) << where;
      for (const RunWatch::Snapshot& snap : seen) {
        // Units count samples across all hypotheses, not within one.
        const std::uint64_t m = snap.units;
        if (m == 0) continue;
        Repeats shown = UnrunRecord(s);
        shown.Configure(s.m_size, s.m_repeats, MethodOfIndex(s.m_method), s.m_p, PowerSettings::kPHyp,
                        s.m_alpha);
        shown.PowerSoFar(snap.sums, m);
        for (int g = 0; g < 19; ++g) {
          // Hypothesis g owns the samples from g * repeats up to (g + 1) * repeats. With 30
          // repeats and m = 70, groups 0 and 1 are full, group 2 has samples 60 to 69, and group
          // 3, starting at 90, has none.
          const std::uint64_t from = static_cast<std::uint64_t>(g) * repeats;
          if (m <= from) {
            // A hypothesis without samples is NaN rather than 0, which would read as a real power
            // of zero. The index is g + 1 because curve[i] belongs to hypothesis i / 20.
            EXPECT_TRUE(std::isnan(shown.curve[g + 1])) << where << " point not reached " << g;
            continue;
          }
          // The end is cut at m, so a group under way is judged by the samples it has.
          const auto to = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(m, from + repeats));
          const std::vector<double> first(plain.begin() + static_cast<std::ptrdiff_t>(from),
                                          plain.begin() + to);
          EXPECT_EQ(shown.curve[g + 1], geometric_reference::PlainShare(first, s.m_alpha))
              << where << " after " << m << " hypothesis " << g;
        }
      }
      Repeats last = UnrunRecord(s);
      last.Configure(s.m_size, s.m_repeats, MethodOfIndex(s.m_method), s.m_p, PowerSettings::kPHyp,
                     s.m_alpha);
      last.PowerSoFar(seen.back().sums, seen.back().units);
      // NaN equals nothing, not even itself, so this also fails if the last snapshot leaves a
      // point unreached.
      EXPECT_EQ(last.curve, alone.record.curve) << where << ": the last snapshot draws the result";
    }
  }
}

// Parts of a sample hold some million draws: large samples give several snapshots.
TEST(WatchedRuns, SampleWatchedIsTheSampleUnwatchedAndEachSnapshotCountsItsFirstValues) {
  struct Row {
    const char* name;
    int method;
    double p;
    int size;
  };
  for (const Row& r : {Row{"bernoulli", 0, 0.5, 3000000}, Row{"exponential", 1, 0.1, 9000000},
                       Row{"inverse", 2, 0.3, 5000000}, Row{"inverse small p", 2, 0.001, 20000}}) {
    g_randomState = kSeed;
    // The values stand in the order they are drawn, so the first snap.units of them are what a
    // snapshot must have counted.
    const std::vector<int> plain = PlainValues(r.method, r.size, r.p);
    const std::uint32_t after = g_randomState;
    const SampleSettings s{r.method, r.p, r.size};
    g_randomState = kSeed;
    RunControl quiet;
    const SampleResult alone = ::Run(s, quiet);
    g_randomState = kSeed;
    SampleResult watched;
    const auto seen = Watched<SampleResult>([&](RunControl& c) { return ::Run(s, c); }, watched);
    EXPECT_EQ(g_randomState, after) << r.name;
    EXPECT_EQ(watched.freq.observed, alone.freq.observed) << r.name;
    EXPECT_EQ(watched.freq.chi2, alone.freq.chi2) << r.name;
    ASSERT_FALSE(seen.empty()) << r.name;
    for (const RunWatch::Snapshot& snap : seen) {
      // The table takes its width from the snapshot, and value v is counted in cell v. Whole
      // counts of this size are exact in a double, so the tables can be compared for equality.
      std::vector<double> counts(snap.sums.size(), 0.0);
      for (std::uint64_t i = 0; i < snap.units; ++i) counts[static_cast<std::size_t>(plain[i])] += 1.0;
      EXPECT_EQ(snap.sums, counts) << r.name << " after " << snap.units;
    }
    Frequencies last;
    // The last snapshot's counts go through tabulation and then the test, in that order, and must
    // give the same statistics as the full run. Equality of observed covers the number of cells as
    // well as their contents.
    last.TabulateCounts(seen.back().sums, static_cast<int>(seen.back().units), r.p, r.p);
    last.Test();
    EXPECT_EQ(last.observed, alone.freq.observed) << r.name;
    EXPECT_EQ(last.expected, alone.freq.expected) << r.name;
    EXPECT_EQ(last.chi2, alone.freq.chi2) << r.name;
    EXPECT_EQ(last.df, alone.freq.df) << r.name;
    EXPECT_EQ(last.pValue, alone.freq.pValue) << r.name;
  }
}

// A result of 0 means there is no table to watch. At p = 1 the first trial always succeeds, so 0
// is the one possible value and one cell is enough.
TEST(WatchedRuns, SamplesTooSpreadForATableAreNotWatched) {
  EXPECT_GT(WatchedCells(0.001), 0);
  EXPECT_EQ(WatchedCells(kSmallestP), 0);
  EXPECT_EQ(WatchedCells(1.0), 1);
  EXPECT_EQ(WatchedCells(0.0), 0);
}

// A clock that counts its calls, so both runs read the same times.
std::int64_t g_ticks = 0;
// Each reading is 1000 after the last, so a measured time depends on how many readings lie between
// its two ends. A watch that read the clock inside a measurement would lengthen it and show up as
// a difference.
std::int64_t Ticks() { return g_ticks += 1000; }

TEST(WatchedRuns, TimeWatchedIsTheRunUnwatchedAndSnapshotsLeaveLaterPointsOut) {
  g_ticks = 0;
  TimingResult alone;
  RunTimesOnClock(200, 0.1, 0.5, alone, Ticks, g_randomState);
  // The clock starts over for the second run, but the random state does not: with this clock the
  // times come from the count of readings, not from the values drawn.
  g_ticks = 0;
  TimingResult watched;
  const auto seen = Watched<TimingResult>(
      [&](RunControl& c) {
        // RunTimesOnClock fills an argument, while Watched wants the result returned, so the
        // lambda passes it on.
        TimingResult out;
        RunTimesOnClock(200, 0.1, 0.5, out, Ticks, g_randomState, &c);
        return out;
      },
      watched);
  EXPECT_EQ(std::vector<double>(std::begin(watched.bernulli), std::end(watched.bernulli)),
            std::vector<double>(std::begin(alone.bernulli), std::end(alone.bernulli)));
  EXPECT_EQ(watched.timeMax, alone.timeMax);
  ASSERT_FALSE(seen.empty());
  // Here a unit is a finished point of the segment. After 3 units, points 0 to 2 have times and
  // the rest are NaN. A snapshot of no units needs no skipping, as all its points must then be
  // NaN.
  for (const RunWatch::Snapshot& snap : seen) {
    TimingResult shown;
    TimesSoFar(snap.sums, snap.units, shown);
    for (int i = 0; i < kTimePoints; ++i)
      EXPECT_EQ(std::isnan(shown.invF[i]), static_cast<std::uint64_t>(i) >= snap.units) << i;
  }
  TimingResult last;
  TimesSoFar(seen.back().sums, seen.back().units, last);
  EXPECT_EQ(last.timeMax, alone.timeMax);
  for (int i = 0; i < kTimePoints; ++i) {
    EXPECT_EQ(last.bernulli[i], alone.bernulli[i]) << i;
    EXPECT_EQ(last.exp[i], alone.exp[i]) << i;
    EXPECT_EQ(last.invF[i], alone.invF[i]) << i;
  }
}

// Generate sample step by step, for every method: the display grows value
// by value, Finish gives the document of the sample drawn at once, Stop the
// display before it with the random state after the values drawn.
TEST(StepByStep, FinishIsTheSampleDrawnAtOnceAndStopPutsTheDisplayBack) {
  for (const SampleSettings s :
       {SampleSettings{0, 0.3, 400}, SampleSettings{1, 0.2, 500}, SampleSettings{2, 0.1, 300}}) {
    SCOPED_TRACE(s.m_method);
    TitleHost host;
    g_randomState = kSeed;
    CDunmereDoc atOnce(host);
    atOnce.Confirm(s);
    atOnce.RunSample();
    // The state after the whole sample, which finishing by steps must reach as well.
    const std::uint32_t after = g_randomState;

    g_randomState = kSeed;
    CDunmereDoc doc(host);
    doc.Confirm(s);
    // A P-levels run comes first, so that Stop has a display of another kind to bring back.
    doc.Confirm(PLevelsSettings{});
    doc.RunPLevels();
    const std::string shown = Describe(doc);
    // The P-levels run has advanced the state, so the steps begin from here and not from kSeed.
    const std::uint32_t start = g_randomState;

    // Stopped after three values: the display as it was, the state three values on.
    doc.StartSteps();
    EXPECT_TRUE(doc.Stepping());
    EXPECT_TRUE(doc.Provisional());
    EXPECT_EQ(doc.StepLine(), "Value 0 of " + std::to_string(s.m_size) + ": Step draws the first.");
    doc.Step(1);
    // Step takes the number of values to draw, so the two calls together make three.
    doc.Step(2);
    EXPECT_EQ(doc.m_mode, CDunmereDoc::ModeSample);
    EXPECT_EQ(doc.m_freq->sampleSize, 3);
    // Finding the text at position 0 checks the start of the line; what follows it is left open.
    EXPECT_EQ(doc.StepLine().rfind("Value 3 of " + std::to_string(s.m_size) + ". ", 0), 0u) << doc.StepLine();
    doc.StopSteps();
    const std::uint32_t stopped = g_randomState;
    EXPECT_FALSE(doc.Stepping());
    EXPECT_FALSE(doc.Provisional());
    // Stop restores the display but not the random state, which the lines below check apart.
    EXPECT_EQ(Describe(doc), shown);
    g_randomState = start;
    // The values are not needed; the call moves the state past three of them. Bernoulli takes a
    // varying number of draws a value, so a fixed count of steps would not do.
    PlainValues(s.m_method, 3, s.m_p);
    EXPECT_EQ(stopped, g_randomState) << "the random state goes on after the three values";

    // From the start again: step, then Finish.
    g_randomState = kSeed;
    CDunmereDoc stepped(host);
    stepped.Confirm(s);
    stepped.StartSteps();
    // This moves g_randomState after StartSteps, yet the steps below must still give the first ten
    // values from kSeed. Stepping therefore has to go on from the state at its start, not from the
    // global one at each step.
    const std::vector<int> plain = PlainValues(s.m_method, 10, s.m_p);
    for (int i = 1; i <= 10; ++i) {
      stepped.Step(1);
      std::vector<double> counts;
      for (int k = 0; k < i; ++k) {
        const auto v = static_cast<std::size_t>(plain[static_cast<std::size_t>(k)]);
        // The table grows to the largest value so far and no further: values 2 and 0 give {1, 0,
        // 1}. The display must have as many cells.
        if (counts.size() <= v) counts.resize(v + 1, 0.0);
        counts[v] += 1.0;
      }
      EXPECT_EQ(stepped.m_freq->observed, counts) << "after " << i;
    }
    // Ten values are drawn by now, and Finish has to draw the rest from where they ended.
    stepped.FinishSteps();
    EXPECT_FALSE(stepped.Stepping());
    EXPECT_FALSE(stepped.Provisional());
    EXPECT_EQ(Describe(stepped), Describe(atOnce));
    EXPECT_EQ(g_randomState, after);

    // Stepping to the last value finishes it too.
    g_randomState = kSeed;
    CDunmereDoc toTheEnd(host);
    toTheEnd.Confirm(s);
    toTheEnd.StartSteps();
    // Asking for all the values at once ends the stepping without a call of FinishSteps, with the
    // same document and random state.
    toTheEnd.Step(s.m_size);
    EXPECT_FALSE(toTheEnd.Stepping());
    EXPECT_EQ(Describe(toTheEnd), Describe(atOnce));
    EXPECT_EQ(g_randomState, after);
  }
}

}  // namespace
