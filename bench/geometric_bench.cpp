// Dunmere samplers and experiments against the plain definitions: a virtual
// draw per uniform with the random state in memory, a fresh table per test
// and the quadratic grouping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/distributions.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/repeats.h"
#include "geometric/model/sample.h"

namespace {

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

void BaselineGenerate(int method, double p, std::vector<int>& values, Uniforms& u) {
  for (int& value : values) {
    if (method == 0) {
      int k = 0;
      while (u.Draw() < 1.0 - p) ++k;
      value = k;
    } else if (method == 1) {
      value = static_cast<int>(std::floor(std::log(u.Draw()) / std::log(1.0 - p)));
    } else {
      const double x = u.Draw();
      int k = 0;
      double term = p;
      double cum = p;
      while (x >= cum) {
        term = term * (1.0 - p);
        cum = cum + term;
        ++k;
      }
      value = k;
    }
  }
}

double BaselinePValue(const std::vector<int>& values, double pHyp) {
  const int n = static_cast<int>(values.size());
  int largest = 0;
  for (const int v : values) largest = v > largest ? v : largest;
  const int cells = largest + 1;
  std::vector<double> observed(static_cast<std::size_t>(cells), 0.0);
  std::vector<double> expected(static_cast<std::size_t>(cells));
  expected[0] = pHyp * n;
  for (int k = 1; k < cells; ++k) expected[k] = expected[k - 1] * (1.0 - pHyp);
  for (const int v : values) observed[static_cast<std::size_t>(v)] += 1;
  std::vector<int> S(observed.size());
  std::vector<double> E(expected);
  for (int k = 0; k < cells; ++k) S[k] = static_cast<int>(observed[k]);
  double d = 0.0;
  for (int k = 0; k < cells; ++k) d = d + (observed[k] - expected[k]);
  E[cells - 1] = E[cells - 1] + d;
  for (int i = 0; i <= cells - 2; ++i) {
    if (E[i] < 5) {
      int j = i + 1;
      for (;;) {
        if (j >= cells) {
          if (i > 0) {
            E[i - 1] = E[i - 1] + E[i];
            E[i] = 0;
            S[i - 1] = S[i - 1] + S[i];
            S[i] = 0;
          }
          break;
        }
        E[i] = E[i] + E[j];
        E[j] = 0;
        S[i] = S[i] + S[j];
        S[j] = 0;
        j = j + 1;
        if (E[i] >= 5) break;
      }
    }
  }
  double chi2 = 0.0;
  int df = 0;
  for (int k = 0; k < cells; ++k) {
    if (E[k] != 0) {
      df = df + 1;
      chi2 = chi2 + (S[k] - E[k]) * (S[k] - E[k]) / E[k];
    }
  }
  df = df - 1;
  return 1 - (1 - Chi2Tail(chi2, df));
}

void BaselineRepeatTests(double* pValues, int repeats, int method, int n, double p, double pHyp) {
  Uniforms& u = *OpaqueUniforms();
  std::vector<int> values(static_cast<std::size_t>(n));
  for (int r = 0; r < repeats; ++r) {
    BaselineGenerate(method, p, values, u);
    pValues[r] = BaselinePValue(values, pHyp);
  }
}

double BaselineShare(const std::vector<double>& pv, double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  int hits = 0;
  for (const double v : pv) hits += v <= x ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(pv.size());
}

std::vector<double> BaselinePLevels(int n, int repeats, int method, double p, double pHyp) {
  std::vector<double> pv(static_cast<std::size_t>(repeats));
  BaselineRepeatTests(pv.data(), repeats, method, n, p, pHyp);
  std::vector<double> curve(21);
  for (int i = 0; i < 21; ++i) curve[i] = BaselineShare(pv, i / 20.0);
  return curve;
}

std::vector<double> BaselinePower(int n, int repeats, int method, double p, double alpha) {
  std::vector<double> curve(21, 1.0);
  std::vector<double> pv(static_cast<std::size_t>(repeats));
  for (int i = 1; i <= 19; ++i) {
    BaselineRepeatTests(pv.data(), repeats, method, n, p, i / 20.0);
    curve[i] = BaselineShare(pv, alpha);
  }
  return curve;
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
    BaselineGenerate(method, p, values, *OpaqueUniforms());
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
    benchmark::DoNotOptimize(
        BaselinePLevels(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                        static_cast<int>(state.range(0)), Param(state, 1), Param(state, 4)));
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
    benchmark::DoNotOptimize(BaselinePower(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                                           static_cast<int>(state.range(0)), Param(state, 1),
                                           Param(state, 4)));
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
