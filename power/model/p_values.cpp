#include "power/model/p_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/model/count_kernels.h"
#include "power/model/worker_pool.h"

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
// Blocks per thread of a run that chooses its blocks.
constexpr std::int64_t kBlocksPerThread = 32;
// Draws between two progress reports.
constexpr std::uint64_t kDrawsPerReport = std::uint64_t{1} << 20;

// Room for one thread's arrays, rounded to whole cache lines.
constexpr int kLineInts = 16;
int RoundToLine(int n) { return (n + kLineInts - 1) / kLineInts * kLineInts; }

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

  std::int64_t threads = std::max(1, ThreadCount());
  std::int64_t blockSize = bins.blockSize;
  if (blockSize <= 0) {
    const std::uint64_t total = perTest * static_cast<std::uint64_t>(tests);
    threads = std::min<std::int64_t>(threads,
                                     static_cast<std::int64_t>(std::max<std::uint64_t>(
                                         1, std::min<std::uint64_t>(total / kMinDrawsPerThread, 1 << 16))));
    // Many blocks per thread even out threads that start late or run slower.
    blockSize =
        std::max<std::int64_t>(1, (tests + threads * kBlocksPerThread - 1) / (threads * kBlocksPerThread));
  }
  const int blocks = static_cast<int>((tests + blockSize - 1) / blockSize);
  const int workers = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, blocks)));
  const int reportEvery =
      static_cast<int>(std::max<std::uint64_t>(1, kDrawsPerReport / std::max<std::uint64_t>(perTest, 1)));

  const int kPv = bins.cellCount;
  const int pvExponent = bins.exponent;
  const int* pvMap = bins.cellMap.data();
  const double alpha = bins.alpha;
  const double* probabilities = cells.probabilities.data();

  // Each thread's counts and p-value counts, a cache line apart from the next thread's.
  const int pvOffset = RoundToLine(m);
  const int stride = pvOffset + RoundToLine(kPv) + kLineInts;
  std::vector<int> scratch(static_cast<std::size_t>(workers) * stride, 0);
  std::vector<std::int64_t> hitsOf(static_cast<std::size_t>(workers) * kLineInts, 0);
  std::atomic<int> nextBlock{0};
  std::atomic<int> stoppedAt{-1};
  std::atomic<int> lastWorker{-1};

  auto work = [&](int worker) noexcept {
    int* counts = scratch.data() + static_cast<std::size_t>(worker) * stride;
    int* pvCounts = counts + pvOffset;
    std::int64_t hits = 0;
    int unreported = 0;
    for (;;) {
      const int b = nextBlock.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks) break;
      const int first = static_cast<int>(b * blockSize);
      const int last = static_cast<int>(std::min<std::int64_t>(tests, first + blockSize));
      std::uint32_t state = Advance(start, perTest * static_cast<std::uint64_t>(first));
      for (int t = first; t < last; ++t) {
        if (StopRequested(control)) {
          // The furthest test reached decides where the sequence continues.
          int reached = stoppedAt.load(std::memory_order_relaxed);
          while (reached < t && !stoppedAt.compare_exchange_weak(reached, t)) {
          }
          return;
        }
        std::fill(counts, counts + m, 0);
        state = kernel::CountSample(lanes, rule, lookup, size, state, counts);
        const double statistic = Chi2Statistic(probabilities, counts, m, size);
        const double p = 1.0 - (1.0 - Chi2Tail(statistic, df));
        if (p < alpha) ++hits;
        ++pvCounts[pvMap[QuantileCell(p, kPv, pvExponent)]];
        if (control != nullptr && ++unreported >= reportEvery) {
          control->AddDone(static_cast<std::uint64_t>(unreported));
          unreported = 0;
        }
      }
      // The last block is handed out last, so its thread counts nothing after it.
      if (last == tests) lastWorker.store(worker, std::memory_order_relaxed);
    }
    if (control != nullptr && unreported > 0) control->AddDone(static_cast<std::uint64_t>(unreported));
    hitsOf[static_cast<std::size_t>(worker) * kLineInts] = hits;
  };

  WorkerPool::Instance().Run(workers, work);

  std::int64_t hits = 0;
  for (int w = 0; w < workers; ++w) {
    const int* pvCounts = scratch.data() + static_cast<std::size_t>(w) * stride + pvOffset;
    for (int i = 0; i < kPv; ++i) bins.counts[i] += pvCounts[i];
    hits += hitsOf[static_cast<std::size_t>(w) * kLineInts];
  }
  if (stoppedAt.load() >= 0) {
    g_randomState = Advance(start, perTest * static_cast<std::uint64_t>(stoppedAt.load()));
    return;
  }
  const int w = lastWorker.load();
  if (w >= 0) {
    const int* counts = scratch.data() + static_cast<std::size_t>(w) * stride;
    std::copy(counts, counts + m, cells.counts.begin());
  }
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
