#include "power/model/p_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "power/model/count_kernels.h"

double GeneratorP_values::Draw(std::uint32_t& state) {
  cells->Count(*inner, state);
  const double t = cells->Statistic();
  return Chi2PValue(t, cells->mergedCount - 1);
}

StacksPV::StacksPV(int k, int N, double alpha) : StacksQ(k, 1, N), alpha(alpha), rejectRate(-1.0) {}

namespace {

// Below this many variates a run does not pay for finding the thresholds.
constexpr std::uint64_t kThresholdMinVariates = std::uint64_t{1} << 16;
// Share of vectors of 32 states above which counting by high halves loses.
constexpr double kMostSharedVectors = 0.05;
// Rough cost of one draw counted by the kernels, and of one test's statistic
// and p-value, in nanoseconds: what the engine weighs a run by.
constexpr double kDrawWork = 0.2;
constexpr double kTestWork = 200.0;

// One worker's counts of the cells and of the p-value cells, and its hits.
struct Tally {
  int* counts;
  int* pvCounts;
  std::int64_t* hits;
};

// The P-Levels run with the sample tests counted by kernels. Each test takes
// exactly perTest draws, so test t starts perTest * t draws after the start
// and blocks of tests run anywhere; counts and hits are sums, the same in any order.
template <class Rule>
class PLevelsRun {
 public:
  PLevelsRun(StacksPV& bins, Stacks& cells, const MaxLanes& lanes, const Rule& rule,
             const StateThresholds* thresholds, std::uint32_t start)
      : bins_(bins),
        cells_(cells),
        lanes_(lanes),
        rule_(rule),
        thresholds_(thresholds),
        tests_(std::max(bins.sampleSize, 0)),
        perTest_(static_cast<std::uint64_t>(std::max(cells.sampleSize, 0)) * lanes.draws()),
        start_(start) {}

  RunPlan Plan() const {
    RunShape shape;
    shape.units = static_cast<std::uint64_t>(tests_);
    shape.workPerUnit = static_cast<double>(perTest_) * kDrawWork + kTestWork;
    shape.bytesPerThread = sizeof(int) * static_cast<std::size_t>(cells_.mergedCount + bins_.cellCount);
    shape.blockSize = bins_.blockSize > 0 ? static_cast<std::uint64_t>(bins_.blockSize) : 0;
    return shape.units == 0 ? RunPlan{} : PlanRun(shape);
  }

  // Returns the state after the tests finished in order.
  std::uint32_t Run(RunControl* control) {
    const RunPlan plan = Plan();
    const int workers = std::max(plan.threads, 1);
    WorkerArrays<int> counts(workers, static_cast<std::size_t>(cells_.mergedCount));
    WorkerArrays<int> pvCounts(workers, static_cast<std::size_t>(bins_.cellCount));
    WorkerArrays<std::int64_t> hits(workers, 1);
    Padded<std::atomic<int>> lastWorker{-1};
    // Watched, a block counts on its own first, so that its counts can go to the window as well.
    RunWatch* watch = WatchOf(control);
    const int bins = bins_.cellCount;
    WorkerArrays<int> blockPv(watch != nullptr ? workers : 0, static_cast<std::size_t>(bins));
    WorkerArrays<std::int64_t> blockHits(watch != nullptr ? workers : 0, 1);
    if (watch != nullptr) watch->Prepare(static_cast<std::size_t>(bins) + 1, workers);
    const RunEnd end = RunBlocks(
        plan, static_cast<std::uint64_t>(tests_), control,
        [&](int w, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
          const Tally tally{counts[w], watch ? blockPv[w] : pvCounts[w], watch ? blockHits[w] : hits[w]};
          const std::uint64_t done = Block(tally, first, last, stop);
          if (watch != nullptr) {
            double* sums = watch->Sums(w);
            for (int i = 0; i < bins; ++i) {
              pvCounts[w][i] += tally.pvCounts[i];
              sums[i] = tally.pvCounts[i];
              tally.pvCounts[i] = 0;
            }
            *hits[w] += *tally.hits;
            sums[bins] = static_cast<double>(*tally.hits);
            *tally.hits = 0;
            watch->Finish(w, first, done);
          }
          // The last block is handed out last: its thread counts nothing after it.
          if (done == last && last == static_cast<std::uint64_t>(tests_))
            lastWorker.value.store(w, std::memory_order_relaxed);
          return done;
        });
    std::int64_t hitCount = 0;
    for (int w = 0; w < workers; ++w) {
      for (int i = 0; i < bins_.cellCount; ++i) bins_.counts[i] += pvCounts[w][i];
      hitCount += *hits[w];
    }
    const std::uint32_t after = RandomState::Advance(start_, perTest_ * end.reached);
    if (!end.complete) return after;
    const int w = lastWorker.value.load();
    if (w >= 0) std::copy(counts[w], counts[w] + cells_.mergedCount, cells_.counts.begin());
    bins_.rejectRate = static_cast<double>(hitCount) / bins_.sampleSize;
    return after;
  }

 private:
  std::uint64_t Block(const Tally& tally, std::uint64_t first, std::uint64_t last,
                      const StopCheck& stop) const {
    const int size = cells_.sampleSize;
    const int m = cells_.mergedCount;
    const double df = m - 1;
    // Copies on this worker's own stack: the originals sit on the calling
    // thread's, beside what worker 0 writes.
    const MaxLanes lanes = lanes_;
    const Rule rule = rule_;
    std::uint32_t state = RandomState::Advance(start_, perTest_ * first);
    for (std::uint64_t t = first; t < last; ++t) {
      if (stop()) return t;
      std::fill(tally.counts, tally.counts + m, 0);
      state = kernel::CountSample(lanes, rule, thresholds_, size, state, tally.counts);
      const double p = Chi2PValue(Chi2Statistic(cells_.probabilities.data(), tally.counts, m, size), df);
      if (p < bins_.alpha) ++*tally.hits;
      ++tally.pvCounts[bins_.cellMap[QuantileCell(p, bins_.cellCount, bins_.exponent)]];
    }
    return last;
  }

  StacksPV& bins_;
  Stacks& cells_;
  const MaxLanes& lanes_;
  const Rule& rule_;
  const StateThresholds* thresholds_;
  int tests_;
  std::uint64_t perTest_;
  std::uint32_t start_;
};

template <class Rule>
void RunPLevels(StacksPV& bins, Stacks& cells, const MaxLanes& lanes, const Rule& rule, bool byThresholds,
                RunControl* control, std::uint32_t& state) {
  const int tests = std::max(bins.sampleSize, 0);
  if (control != nullptr) control->SetTotal(static_cast<std::uint64_t>(tests));
  StateThresholds thresholds;
  if (byThresholds &&
      static_cast<std::uint64_t>(tests) * std::max(cells.sampleSize, 0) >= kThresholdMinVariates &&
      thresholds.Build(rule) && 32.0 * thresholds.SharedHalfShare(lanes.draws()) > kMostSharedVectors) {
    // Variates crowd where the thresholds are: the high halves would send too
    // many vectors to the full comparison, at a mispredicted branch each.
    thresholds.DropHalves();
  }
  state = PLevelsRun<Rule>(bins, cells, lanes, rule, &thresholds, state).Run(control);
}

}  // namespace

void StacksPV::Count(Generator& generator, std::uint32_t& state) {
  std::fill(counts.begin(), counts.begin() + mergedCount, 0);
  if (kernel::WithTestsRule(generator,
                            [&](Stacks& cells, const MaxLanes& lanes, const auto& rule, bool byThresholds) {
                              RunPLevels(*this, cells, lanes, rule, byThresholds, control_, state);
                            })) {
    return;
  }
  const bool perTest = generator.Shape().kind == DrawShape::Kind::kTests;
  // A test is one draw here; other generators report in blocks of draws.
  const int block = perTest ? 1 : 4096;
  if (control_ != nullptr) control_->SetTotal(static_cast<std::uint64_t>(std::max(sampleSize, 0)));
  std::int64_t hits = 0;
  RunWatch* watch = WatchOf(control_);
  if (watch != nullptr) watch->Prepare(static_cast<std::size_t>(cellCount) + 1, 1);
  std::vector<int> before;
  for (int done = 0; done < sampleSize;) {
    if (StopRequested(control_)) return;
    const int start = done;
    const int end = std::min(sampleSize, done + block);
    const std::int64_t hitsBefore = hits;
    if (watch != nullptr) before.assign(counts.begin(), counts.begin() + cellCount);
    for (; done < end; ++done) {
      const double x = generator.Draw(state);
      if (x < alpha) ++hits;
      ++counts[cellMap[CellOf(x)]];
    }
    if (control_ != nullptr) control_->AddDone(static_cast<std::uint64_t>(end - start));
    if (watch != nullptr) {
      double* sums = watch->Sums(0);
      for (int i = 0; i < cellCount; ++i) sums[i] = counts[i] - before[static_cast<std::size_t>(i)];
      sums[cellCount] = static_cast<double>(hits - hitsBefore);
      watch->Finish(0, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end));
    }
  }
  rejectRate = static_cast<double>(hits) / sampleSize;
}
