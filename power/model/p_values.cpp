#include "power/model/p_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <typeinfo>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/model/count_kernels.h"

double GeneratorP_values::Draw() {
  cells->Count(*inner);
  const double t = cells->Statistic();
  return 1.0 - (1.0 - Chi2Tail(t, cells->mergedCount - 1));
}

StacksPV::StacksPV(int k, int N, double alpha) : StacksQ(k, 1, N), alpha(alpha), rejectRate(-1.0) {}

namespace {

// Below this many variates a run does not pay for building a state table.
constexpr std::uint64_t kTableMinVariates = std::uint64_t{1} << 16;
// Draws a thread should have before a run chosen by itself is split.
constexpr std::uint64_t kMinDrawsPerThread = std::uint64_t{1} << 20;
// Draws between two progress reports.
constexpr std::uint64_t kDrawsPerReport = std::uint64_t{1} << 20;

// What one thread gathers over its blocks of tests.
struct Tally {
  std::vector<int> pvCounts;
  std::int64_t hits = 0;
};

// The P-Levels run with the sample tests counted by kernels. Each test takes
// exactly perTest draws, so test t starts perTest * t draws after the start
// and blocks of tests run anywhere; counts and hits are sums, the same in any order.
template <class Rule>
void RunPLevels(StacksPV& bins, Stacks& cells, const MaxLanes& lanes, const Rule& rule, bool tableable,
                RunControl* control) {
  const int tests = std::max(bins.sampleSize, 0);
  const int size = cells.sampleSize;
  const int m = cells.mergedCount;
  const double df = m - 1;
  const std::uint64_t perTest = static_cast<std::uint64_t>(std::max(size, 0)) * lanes.draws();
  const std::uint32_t start = g_randomState;
  if (control != nullptr) control->SetTotal(static_cast<std::uint64_t>(tests));

  StateCellTable table;
  const StateCellTable* lookup = nullptr;
  if (tableable && static_cast<std::uint64_t>(tests) * std::max(size, 0) >= kTableMinVariates) {
    table.Build(rule);
    lookup = &table;
  }

  int threads = std::max(1, ThreadCount());
  int blockSize = bins.blockSize;
  if (blockSize <= 0) {
    const std::uint64_t total = perTest * static_cast<std::uint64_t>(tests);
    threads = static_cast<int>(
        std::min<std::uint64_t>(threads, std::max<std::uint64_t>(1, total / kMinDrawsPerThread)));
    // A few blocks per thread even out threads that run slower.
    blockSize = threads == 1 ? std::max(tests, 1) : std::max(1, (tests + threads * 8 - 1) / (threads * 8));
  }
  const int blocks = (tests + blockSize - 1) / blockSize;
  threads = std::max(1, std::min(threads, blocks));
  const int reportEvery =
      static_cast<int>(std::max<std::uint64_t>(1, kDrawsPerReport / std::max<std::uint64_t>(perTest, 1)));

  const int kPv = bins.cellCount;
  const int pvExponent = bins.exponent;
  const int* pvMap = bins.cellMap.data();
  const double alpha = bins.alpha;
  const double* probabilities = cells.probabilities.data();

  std::vector<Tally> tallies(threads);
  std::atomic<int> nextBlock{0};
  std::atomic<bool> stopped{false};
  std::vector<int> lastCounts;

  auto work = [&](Tally& tally) {
    // Each thread's own arrays, apart from the others' cache lines.
    std::vector<int> counts(m, 0);
    std::vector<int> pvCounts(kPv, 0);
    std::int64_t hits = 0;
    int unreported = 0;
    for (;;) {
      const int b = nextBlock.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks) break;
      const int first = b * blockSize;
      const int last = std::min(tests, first + blockSize);
      std::uint32_t state = Advance(start, perTest * static_cast<std::uint64_t>(first));
      for (int t = first; t < last; ++t) {
        if (StopRequested(control)) {
          stopped.store(true, std::memory_order_relaxed);
          return;
        }
        std::fill(counts.begin(), counts.end(), 0);
        state = kernel::CountSample(lanes, rule, lookup, size, state, counts.data());
        const double statistic = Chi2Statistic(probabilities, counts.data(), m, size);
        const double p = 1.0 - (1.0 - Chi2Tail(statistic, df));
        if (p < alpha) ++hits;
        ++pvCounts[pvMap[QuantileCell(p, kPv, pvExponent)]];
        if (control != nullptr && ++unreported >= reportEvery) {
          control->AddDone(static_cast<std::uint64_t>(unreported));
          unreported = 0;
        }
      }
      if (last == tests) lastCounts = counts;  // only one block holds the last test
    }
    if (control != nullptr && unreported > 0) control->AddDone(static_cast<std::uint64_t>(unreported));
    tally.pvCounts = std::move(pvCounts);
    tally.hits = hits;
  };

  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (int i = 1; i < threads; ++i) pool.emplace_back(work, std::ref(tallies[i]));
  work(tallies[0]);
  for (std::thread& t : pool) t.join();

  std::int64_t hits = 0;
  for (const Tally& t : tallies) {
    for (std::size_t i = 0; i < t.pvCounts.size(); ++i) bins.counts[i] += t.pvCounts[i];
    hits += t.hits;
  }
  if (stopped.load(std::memory_order_relaxed)) {
    // The sequence continues after the blocks handed out.
    const int handedOut = std::min(tests, std::min(nextBlock.load(), blocks) * blockSize);
    g_randomState = Advance(start, perTest * static_cast<std::uint64_t>(handedOut));
    return;
  }
  if (!lastCounts.empty()) std::copy(lastCounts.begin(), lastCounts.end(), cells.counts.begin());
  g_randomState = Advance(start, perTest * static_cast<std::uint64_t>(tests));
  bins.rejectRate = static_cast<double>(hits) / bins.sampleSize;
}

}  // namespace

void StacksPV::Count(Generator& generator) {
  std::fill(counts.begin(), counts.begin() + mergedCount, 0);
  if (typeid(generator) == typeid(GeneratorP_values) && typeid(*this) == typeid(StacksPV)) {
    auto& pv = static_cast<GeneratorP_values&>(generator);
    if (pv.inner != nullptr && pv.cells != nullptr &&
        kernel::WithStateRule(*pv.cells, *pv.inner,
                              [&](const MaxLanes& lanes, const auto& rule, bool tableable) {
                                RunPLevels(*this, *pv.cells, lanes, rule, tableable, control_);
                              })) {
      return;
    }
  }

  const bool perTest = dynamic_cast<GeneratorP_values*>(&generator) != nullptr;
  // A test is one draw here; other generators report in blocks of draws.
  const int block = perTest ? 1 : 4096;
  if (control_ != nullptr) control_->SetTotal(static_cast<std::uint64_t>(std::max(sampleSize, 0)));
  std::int64_t hits = 0;
  for (int done = 0; done < sampleSize;) {
    if (StopRequested(control_)) return;
    const int start = done;
    const int end = std::min(sampleSize, done + block);
    for (; done < end; ++done) {
      const double x = generator.Draw();
      if (x < alpha) ++hits;
      ++counts[cellMap[CellOf(x)]];
    }
    if (control_ != nullptr) control_->AddDone(static_cast<std::uint64_t>(end - start));
  }
  rejectRate = static_cast<double>(hits) / sampleSize;
}
