// The watch of a run: blocks finished in any order add up to the sums of the
// run's first units only, never of a gap.
#include "common/run_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/threads.h"
#include "tests/watch_support.h"

namespace {

TEST(RunWatch, BlocksAheadWaitUntilTheGapBeforeThemCloses) {
  RunWatch watch;
  watch.Prepare(2, 3);
  RunWatch::Snapshot s;
  EXPECT_TRUE(watch.Take(s)) << "the run's start";
  EXPECT_EQ(s.units, 0u);
  EXPECT_EQ(s.sums, std::vector<double>(2, 0.0));
  struct Step {
    int worker;
    std::uint64_t first, last;
    double a, b;
    std::uint64_t units;  // of the snapshot after it
    double sumA;
  };
  const Step steps[] = {
      {1, 10, 20, 1, 2, 0, 0},     // ahead of 0 .. 9
      {2, 20, 25, 4, 8, 0, 0},     // ahead too
      {0, 0, 10, 16, 32, 25, 21},  // closes the gap: all three
      {1, 30, 40, 64, 0, 25, 21},  // ahead of 25 .. 29
      {0, 25, 30, 128, 0, 40, 213},
  };
  for (const Step& step : steps) {
    watch.Sums(step.worker)[0] = step.a;
    watch.Sums(step.worker)[1] = step.b;
    watch.Finish(step.worker, step.first, step.last);
    EXPECT_EQ(watch.Sums(step.worker)[0], 0.0) << "a worker's sums start again from zero";
    // A block ahead adds nothing to see yet.
    EXPECT_EQ(watch.Take(s), step.first == 0 || step.first == 25) << step.first;
    EXPECT_EQ(s.units, step.units) << step.first;
    EXPECT_EQ(s.sums[0], step.sumA) << step.first;
  }
  EXPECT_FALSE(watch.Take(s)) << "nothing new";
  watch.Prepare(1, 1);
  EXPECT_TRUE(watch.Take(s));
  EXPECT_EQ(s.units, 0u) << "a new run starts from nothing";
}

// Each unit adds 1 and its index: any snapshot of the first n units holds n
// and n (n - 1) / 2, whatever threads finish blocks in whatever order.
TEST(RunWatch, SnapshotsOfABlockRunAreAlwaysItsFirstUnits) {
  for (int threads : {1, 2, 5, 8}) {
    const ThreadSettings scoped(threads);
    constexpr std::uint64_t kUnits = 20000;
    RunShape shape;
    shape.units = kUnits;
    shape.blockSize = 37;
    const RunPlan plan = PlanRun(shape);
    RunWatch watch;
    watch.Prepare(2, plan.threads);
    std::atomic<bool> done{false};
    std::vector<RunWatch::Snapshot> seen;
    std::thread taker([&] {
      RunWatch::Snapshot s;
      while (!done) {
        if (watch.Take(s)) seen.push_back(s);
      }
      if (watch.Take(s)) seen.push_back(s);
    });
    const RunEnd end = RunBlocks(plan, kUnits, nullptr,
                                 [&](int w, std::uint64_t first, std::uint64_t last, const StopCheck&) {
                                   double* sums = watch.Sums(w);
                                   for (std::uint64_t u = first; u < last; ++u) {
                                     sums[0] += 1.0;
                                     sums[1] += static_cast<double>(u);
                                   }
                                   watch.Finish(w, first, last);
                                   return last;
                                 });
    done = true;
    taker.join();
    ASSERT_TRUE(end.complete);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().units, kUnits) << threads;
    for (const RunWatch::Snapshot& s : seen) {
      const double n = static_cast<double>(s.units);
      EXPECT_EQ(s.sums[0], n) << threads;
      EXPECT_EQ(s.sums[1], n * (n - 1) / 2) << threads;
    }
  }
}

}  // namespace
