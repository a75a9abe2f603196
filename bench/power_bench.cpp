// Quillet generators, sample test and P-Levels run against the plain
// definitions: a virtual Draw and a virtual CellOf per variate, the random
// state in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench/cpu_time.h"
#include "common/distributions.h"
#include "common/lanes_isa.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/lanes.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "reference/power_reference.h"

namespace {

// Hides the dynamic type, so the baseline keeps its virtual calls. In a
// register: GCC 12 may drop the pointer's store when DoNotOptimize's "+m,r"
// picks memory (the P-Levels rows then ran on a null generator).
template <class T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

// The plain sample count: two virtual calls per variate.
void BaselineCount(Stacks& cells, Generator& generator) {
  std::fill(cells.counts.begin(), cells.counts.begin() + cells.mergedCount, 0);
  for (int v = 0; v < cells.sampleSize; ++v)
    ++cells.counts[cells.cellMap[cells.CellOf(generator.Draw(g_randomState))]];
}

// The plain P-Levels run: one plain sample test per p-value.
double BaselinePLevels(Stacks& cells, Generator& generator, StacksPV& bins) {
  std::fill(bins.counts.begin(), bins.counts.end(), 0);
  int hits = 0;
  for (int c = 0; c < bins.sampleSize; ++c) {
    BaselineCount(cells, generator);
    const double p = Chi2PValue(cells.Statistic(), cells.mergedCount - 1);
    if (p < bins.alpha) ++hits;
    ++bins.counts[bins.cellMap[bins.CellOf(p)]];
  }
  return static_cast<double>(hits) / bins.sampleSize;
}

double DrawsPerTest(int method, int nEmp, int N) {
  return static_cast<double>(N) * (method == 0 ? DrawsPerVariate(nEmp) : 1);
}

void SetCounters(benchmark::State& state, double drawsPerIteration, int threads) {
  state.counters["draws/s"] = benchmark::Counter(drawsPerIteration * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  state.counters["hw_threads"] = std::thread::hardware_concurrency();
}

// Args: method, exponent.
void BM_DrawVirtual(benchmark::State& state) {
  auto g = MakeGenerator(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Generator* p = Opaque(g.get());
  g_randomState = 1u;
  for (auto _ : state) benchmark::DoNotOptimize(p->Draw(g_randomState));
  SetCounters(state, state.range(0) == 0 ? DrawsPerVariate(static_cast<int>(state.range(1))) : 1, 1);
}
BENCHMARK(BM_DrawVirtual)->Args({0, 5})->Args({1, 5})->Args({0, 50});

// One sample test a round: method, chopping, k cells, n (= nTh), N variates.
// A refused merge ends the test after its count, as in the document.
struct TestShape {
  int method, chopping, k, n, N;
};
void TimeSampleTest(benchmark::State& state, bool baseline, const TestShape& t) {
  auto g = MakeGenerator(t.method, t.n);
  auto cells = MakeStacks(t.chopping, t.k, t.n, t.N);
  Generator* gp = Opaque(g.get());
  Stacks* cp = Opaque(cells.get());
  g_randomState = 1u;
  for (auto _ : state) {
    cp->Build();
    if (baseline) {
      BaselineCount(*cp, *gp);
    } else {
      cp->Count(*gp, g_randomState);
    }
    try {
      cp->Merge();
      benchmark::DoNotOptimize(cp->PValue(cp->Statistic()));
    } catch (const MergeError&) {
      benchmark::DoNotOptimize(cp->counts.data());
    }
  }
  SetCounters(state, DrawsPerTest(t.method, t.n, t.N), 1);
}
int Arg(const benchmark::State& state, int i) { return static_cast<int>(state.range(i)); }
// Args: method, chopping, k, nEmp = nTh, N.
void SampleTest(benchmark::State& state, bool baseline) {
  TimeSampleTest(state, baseline,
                 {Arg(state, 0), Arg(state, 1), Arg(state, 2), Arg(state, 3), Arg(state, 4)});
}
void BM_SampleTestBaseline(benchmark::State& state) { SampleTest(state, true); }
void BM_SampleTest(benchmark::State& state) { SampleTest(state, false); }
BENCHMARK(BM_SampleTestBaseline)->Args({0, 0, 10, 5, 100})->Args({1, 0, 10, 5, 100});
BENCHMARK(BM_SampleTest)->Args({0, 0, 10, 5, 100})->Args({1, 0, 10, 5, 100});

// A P-Levels run a round: N' tests of the shape into k' p-value cells on
// `threads` threads (0 = all). A refused merge ends it before it draws: the
// row reports the error and no time.
void TimePLevels(benchmark::State& state, bool baseline, const TestShape& t, int cycles, int kPv,
                 int threads) {
  SetThreadCount(threads);
  auto g = MakeGenerator(t.method, t.n);
  auto cells = MakeStacks(t.chopping, t.k, t.n, t.N);
  try {
    cells->Merge();
  } catch (const MergeError& e) {
    state.SkipWithError(e.what());
  }
  Generator* gp = Opaque(g.get());
  Stacks* cp = Opaque(cells.get());
  g_randomState = 1u;
  for (auto _ : state) {
    StacksPV bins(kPv, cycles, 0.2);
    if (baseline) {
      benchmark::DoNotOptimize(BaselinePLevels(*cp, *gp, bins));
    } else {
      GeneratorP_values pv(gp, cp);
      bins.Count(pv, g_randomState);
      benchmark::DoNotOptimize(bins.rejectRate);
    }
  }
  SetCounters(state, DrawsPerTest(t.method, t.n, t.N) * cycles, baseline ? 1 : ThreadCount());
  SetThreadCount(0);
}
// Args: method, chopping, k, nEmp = nTh, N, N', k', threads (0 = all).
void PLevels(benchmark::State& state, bool baseline) {
  TimePLevels(state, baseline, {Arg(state, 0), Arg(state, 1), Arg(state, 2), Arg(state, 3), Arg(state, 4)},
              Arg(state, 5), Arg(state, 6), Arg(state, 7));
}
void BM_PLevelsBaseline(benchmark::State& state) { PLevels(state, true); }
void BM_PLevels(benchmark::State& state) { PLevels(state, false); }
// A P-Levels workload: the plain baseline, then 1, 2, 4, 8 and all threads.
// Args as for PLevels without the thread count.
bool RegisterPLevels(const std::string& name, std::vector<std::int64_t> args) {
  args.push_back(1);
  benchmark::RegisterBenchmark((name + "_Baseline").c_str(), BM_PLevelsBaseline)
      ->Args(args)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (int threads : {1, 2, 4, 8, 0}) {
    args.back() = threads;
    std::string label = name;
    label += "_Threads";
    label += threads == 0 ? std::string("All") : std::to_string(threads);
    benchmark::RegisterBenchmark(label.c_str(), BM_PLevels)
        ->Args(args)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}

// The large shape: maximum of 100 (n_emp = n_th = 100), 10000 variates per
// test, 10 equiprobable cells; 100000 tests (1e11 draws) on one thread, and
// 10000 on several to keep them to seconds. Args: tests, threads (0 = all).
// Reports the process CPU time.
void BM_PLevelsLarge(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  SetThreadCount(threads);
  auto g = MakeGenerator(0, 100);
  auto cells = MakeStacks(1, 10, 100, 10000);
  cells->Merge();
  g_randomState = 1u;
  const bench::CpuTimer cpu;
  for (auto _ : state) {
    StacksPV bins(50, cycles, 0.2);
    GeneratorP_values pv(g.get(), cells.get());
    bins.Count(pv, g_randomState);
    benchmark::DoNotOptimize(bins.rejectRate);
  }
  cpu.Report(state);
  SetCounters(state, DrawsPerTest(0, 100, 10000) * cycles, ThreadCount());
  SetThreadCount(0);
}
BENCHMARK(BM_PLevelsLarge)
    ->ArgNames({"tests", "threads"})
    ->Args({100000, 1})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 4})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The limit of the maximum method: a loop that only multiplies lane states and
// keeps their maxima, in the shape MaxLanes gives each target; long
// variates, so that nothing but that loop counts. Args: target, draws.
void BM_BareMaxLoop(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(0));
  const int draws = static_cast<int>(state.range(1));
  const MaxLanes maxLanes(draws);
  std::vector<std::uint32_t> out(MaxLanes::kWholeGroups);
  std::uint32_t s = 1u;
  for (auto _ : state) {
    s = maxLanes.Run(s, MaxLanes::kWholeGroups, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, static_cast<double>(draws) * MaxLanes::kWholeGroups, 1);
}
BENCHMARK(BM_BareMaxLoop)->ArgNames({"isa", "draws"})->ArgsProduct({bench::LaneArgs(), {10000, 100}});

// One sample's lanes alone, as the sample test and the P-Levels tests draw
// them: `count` variates of `draws` draws, fewer than a group or a few
// groups and a tail. Args: target, draws, count.
void BM_MaxLanesRun(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(0));
  const MaxLanes maxLanes(static_cast<int>(state.range(1)));
  const int count = static_cast<int>(state.range(2));
  std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
  std::uint32_t s = 1u;
  for (auto _ : state) {
    s = maxLanes.Run(s, count, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, static_cast<double>(maxLanes.draws()) * count, 1);
}
BENCHMARK(BM_MaxLanesRun)
    ->ArgNames({"isa", "draws", "count"})
    ->ArgsProduct({bench::LaneArgs(), {1, 2, 5, 10, 20, 50, 100}, {20, 100, 300, 1000}});

void SetPerVariate(benchmark::State& state, double variatesPerIteration) {
  state.counters["ns/variate"] =
      benchmark::Counter(variatesPerIteration * static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plain loop, one draw at a time with the state in memory, each variate
// counted into k equal-width cells. Args: method, exponent, k.
void BM_PlainPerVariate(benchmark::State& state) {
  const power_reference::Setup s{static_cast<int>(state.range(0)), true,
                                 static_cast<int>(state.range(2)), static_cast<int>(state.range(1)),
                                 static_cast<int>(state.range(1)), 10000};
  power_reference::Cells cells;
  for (int i = 0; i < s.k; ++i) cells.cellMap.push_back(i);
  cells.probabilities.assign(static_cast<std::size_t>(s.k), 1.0 / s.k);
  g_randomState = 1u;
  for (auto _ : state) benchmark::DoNotOptimize(power_reference::PlainCount(s, cells));
  SetPerVariate(state, s.N);
}

// P-Levels on one thread, 10000 variates per test, the cells of the plain loop
// above (merged as the run merges them). Args: method, exponent, k, chopping, tests.
void BM_PLevelsPerVariate(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const int tests = static_cast<int>(state.range(4));
  SetThreadCount(1);
  auto g = MakeGenerator(method, n);
  auto cells = MakeStacks(static_cast<int>(state.range(3)), static_cast<int>(state.range(2)), n, 10000);
  cells->Merge();
  g_randomState = 1u;
  for (auto _ : state) {
    StacksPV bins(50, tests, 0.2);
    GeneratorP_values pv(g.get(), cells.get());
    bins.Count(pv, g_randomState);
    benchmark::DoNotOptimize(bins.rejectRate);
  }
  state.SetLabel(std::string(LaneIsaName(ActiveLaneIsa())) + ", " + std::to_string(cells->mergedCount) +
                 " merged cells");
  SetPerVariate(state, 10000.0 * tests);
  SetThreadCount(0);
}
// The shapes of the per-variate targets: maximum n 1 and 10 cells, inverse n 5
// and 10 cells, maximum n 100 and 20 cells.
BENCHMARK(BM_PlainPerVariate)
    ->ArgNames({"method", "n", "k"})
    ->Args({0, 1, 10})
    ->Args({1, 5, 10})
    ->Args({0, 100, 20});
BENCHMARK(BM_PLevelsPerVariate)
    ->ArgNames({"method", "n", "k", "chopping", "tests"})
    ->Args({0, 1, 10, 0, 1000})
    ->Args({0, 1, 10, 1, 1000})
    ->Args({1, 5, 10, 0, 1000})
    ->Args({1, 5, 10, 1, 1000})
    ->Args({0, 100, 20, 0, 100})
    ->Args({0, 100, 20, 1, 100})
    ->Unit(benchmark::kMillisecond);

// The target sweep (bench/target_sweep.py runs it once per target): the
// settings a user meets, with the document's other defaults (10 cells; for
// P-Levels 1000 tests into 50 p-value cells), on one thread. A P-Levels needs
// N of at least 20 (at 10 no merge leaves a degree of freedom). The ...AtPlain
// rows are the plain loops. Args: method, chopping, n (= nTh), N.
void SampleTestAt(benchmark::State& state, bool baseline) {
  TimeSampleTest(state, baseline, {Arg(state, 0), Arg(state, 1), 10, Arg(state, 2), Arg(state, 3)});
}
void PLevelsAt(benchmark::State& state, bool baseline) {
  TimePLevels(state, baseline, {Arg(state, 0), Arg(state, 1), 10, Arg(state, 2), Arg(state, 3)}, 1000, 50, 1);
}
void BM_SampleTestAt(benchmark::State& state) { SampleTestAt(state, false); }
void BM_SampleTestAtPlain(benchmark::State& state) { SampleTestAt(state, true); }
void BM_PLevelsAt(benchmark::State& state) { PLevelsAt(state, false); }
void BM_PLevelsAtPlain(benchmark::State& state) { PLevelsAt(state, true); }
#define SAMPLE_TEST_AT                       \
  ArgNames({"method", "chopping", "n", "N"}) \
      ->ArgsProduct({{0, 1}, {0, 1}, {1, 5, 20, 50, 100}, {10, 100, 300, 1000, 10000}})
#define P_LEVELS_AT                          \
  ArgNames({"method", "chopping", "n", "N"}) \
      ->ArgsProduct({{0, 1}, {0, 1}, {1, 5, 20, 50, 100}, {20, 100, 300, 1000, 10000}})
BENCHMARK(BM_SampleTestAt)->SAMPLE_TEST_AT->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleTestAtPlain)->SAMPLE_TEST_AT->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PLevelsAt)->P_LEVELS_AT->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PLevelsAtPlain)->P_LEVELS_AT->Unit(benchmark::kMillisecond);

// The document's defaults.
const bool kDefaults = RegisterPLevels("PLevelsDefaults", {0, 0, 10, 5, 100, 1000, 50});
// Q1: maximum method, n = 50 both, N = 1000, 20 equal-width cells, N' = 10000, 50 p-value cells.
const bool kQ1 = RegisterPLevels("Q1", {0, 0, 20, 50, 1000, 10000, 50});
// Q2: inverse method, n = 5, N = 10000, 10 equiprobable cells, N' = 10000.
const bool kQ2 = RegisterPLevels("Q2", {1, 1, 10, 5, 10000, 10000, 50});

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
