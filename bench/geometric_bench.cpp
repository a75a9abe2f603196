// Dunmere samplers and experiments against the plain definitions: a virtual
// draw per uniform with the random state in memory, a fresh table per test
// and the quadratic grouping.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/repeats.h"
#include "geometric/model/sample.h"
#include "tests/geometric_reference.h"

namespace {

using namespace geometric_reference;

// --- Baseline ---

class Uniforms {
 public:
  virtual ~Uniforms() = default;
  virtual double Draw() { return NextUniform(); }
};

// Hides the dynamic type, so the baseline keeps its virtual calls.
Uniforms* OpaqueUniforms() {
  static Uniforms uniforms;
  Uniforms* p = &uniforms;
  benchmark::DoNotOptimize(p);
  return p;
}

// One virtual call per uniform.
auto VirtualDraw(Uniforms& u) {
  return [&u] { return u.Draw(); };
}

// Expected draws of one value: 1 / p Bernoulli trials, one uniform otherwise.
double DrawsPerValue(int method, double p) { return method == 0 ? 1.0 / p : 1.0; }

void SetCounters(benchmark::State& state, double drawsPerIteration, int threads) {
  state.counters["draws/s"] = benchmark::Counter(drawsPerIteration * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  state.counters["hw_threads"] = std::thread::hardware_concurrency();
}

double Param(const benchmark::State& state, int i) { return static_cast<double>(state.range(i)) / 1000.0; }

// --- Samplers: Args method, p * 1000, sample size. ---

void BM_GenerateBaseline(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  std::vector<int> values(static_cast<std::size_t>(state.range(2)));
  SeedFixed();
  for (auto _ : state) {
    PlainGenerate(method, p, values, VirtualDraw(*OpaqueUniforms()));
    benchmark::DoNotOptimize(values.data());
  }
  SetCounters(state, DrawsPerValue(method, p) * static_cast<double>(values.size()), 1);
}

void BM_Generate(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  const auto sample = MakeSample(method, static_cast<int>(state.range(2)), p);
  SeedFixed();
  for (auto _ : state) {
    sample->Generate();
    benchmark::DoNotOptimize(sample->values.data());
  }
  SetCounters(state, DrawsPerValue(method, p) * sample->count, 1);
}

#define SAMPLER_ARGS           \
  Args({0, 500, 100000})       \
      ->Args({0, 50, 100000})  \
      ->Args({1, 500, 100000}) \
      ->Args({2, 500, 100000}) \
      ->Args({2, 50, 100000})
BENCHMARK(BM_GenerateBaseline)->SAMPLER_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Generate)->SAMPLER_ARGS->Unit(benchmark::kMicrosecond);

// Bernoulli values by lanes of 32 states, as the experiments draw them.
void BM_ScanBernoulli(benchmark::State& state) {
  const double p = Param(state, 1);
  std::vector<int> values(static_cast<std::size_t>(state.range(2)));
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
  BernoulliScan scan{1u, 0};
  for (auto _ : state) {
    ScanBernoulli(scan, threshold, static_cast<int>(values.size()), INT64_MAX, values.data());
    benchmark::DoNotOptimize(values.data());
  }
  SetCounters(state, DrawsPerValue(0, p) * static_cast<double>(values.size()), 1);
}
BENCHMARK(BM_ScanBernoulli)->Args({0, 500, 100000})->Args({0, 50, 100000})->Unit(benchmark::kMicrosecond);

// --- Experiments: Args method, p * 1000, size, repeats, pHyp or alpha * 1000, threads (0 all). ---

int ThreadsArg(const benchmark::State& state) {
  return state.range(5) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                             : static_cast<int>(state.range(5));
}

void BM_PLevelsBaseline(benchmark::State& state) {
  SeedFixed();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainPLevels(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                                          static_cast<int>(state.range(0)), Param(state, 1), Param(state, 4),
                                          VirtualDraw(*OpaqueUniforms())));
  }
  SetCounters(state,
              DrawsPerValue(static_cast<int>(state.range(0)), Param(state, 1)) *
                  static_cast<double>(state.range(2) * state.range(3)),
              1);
}

void BM_PLevels(benchmark::State& state) {
  const int threads = ThreadsArg(state);
  SetThreadCount(threads);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  for (auto _ : state) {
    r.Configure(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                static_cast<int>(state.range(0)), Param(state, 1), Param(state, 4), 0.05);
    r.RunPLevels();
    benchmark::DoNotOptimize(r.curve.data());
  }
  SetThreadCount(0);
  SetCounters(state,
              DrawsPerValue(static_cast<int>(state.range(0)), Param(state, 1)) *
                  static_cast<double>(state.range(2) * state.range(3)),
              threads);
}

void BM_PowerBaseline(benchmark::State& state) {
  SeedFixed();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainPower(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                                        static_cast<int>(state.range(0)), Param(state, 1), Param(state, 4),
                                        VirtualDraw(*OpaqueUniforms())));
  }
  SetCounters(state,
              19 * DrawsPerValue(static_cast<int>(state.range(0)), Param(state, 1)) *
                  static_cast<double>(state.range(2) * state.range(3)),
              1);
}

void BM_Power(benchmark::State& state) {
  const int threads = ThreadsArg(state);
  SetThreadCount(threads);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  for (auto _ : state) {
    r.Configure(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                static_cast<int>(state.range(0)), Param(state, 1), 0.5, Param(state, 4));
    r.RunPower();
    benchmark::DoNotOptimize(r.curve.data());
  }
  SetThreadCount(0);
  SetCounters(state,
              19 * DrawsPerValue(static_cast<int>(state.range(0)), Param(state, 1)) *
                  static_cast<double>(state.range(2) * state.range(3)),
              threads);
}

// The default P-levels run of the window: Bernoulli, p 0.5, size 100, 100 repeats.
BENCHMARK(BM_PLevelsBaseline)
    ->Name("PLevelsDefault/baseline")
    ->Args({0, 500, 100, 100, 500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PLevels)
    ->Name("PLevelsDefault")
    ->Args({0, 500, 100, 100, 500, 1})
    ->Args({0, 500, 100, 100, 500, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PowerBaseline)
    ->Name("PowerDefault/baseline")
    ->Args({0, 500, 100, 100, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Power)
    ->Name("PowerDefault")
    ->Args({0, 500, 100, 100, 50, 1})
    ->Args({0, 500, 100, 100, 50, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// D1: P-levels, Bernoulli, p 0.05, size 10000, 10000 repeats, tested against p.
BENCHMARK(BM_PLevelsBaseline)
    ->Name("D1/baseline")
    ->Args({0, 50, 10000, 10000, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PLevels)
    ->Name("D1")
    ->Args({0, 50, 10000, 10000, 50, 1})
    ->Args({0, 50, 10000, 10000, 50, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// D2: Power, exponential, p 0.5, size 10000, 1000 repeats.
BENCHMARK(BM_PowerBaseline)
    ->Name("D2/baseline")
    ->Args({1, 500, 10000, 1000, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Power)
    ->Name("D2")
    ->Args({1, 500, 10000, 1000, 50, 1})
    ->Args({1, 500, 10000, 1000, 50, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("lanes", BestLanes() == Lanes::kAvx2 ? "avx2" : "portable");
  benchmark::AddCustomContext("all threads", std::to_string(ThreadCount()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
