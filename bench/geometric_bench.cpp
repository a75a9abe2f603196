// Dunmere samplers and experiments against the plain definitions: a virtual
// draw per uniform with the random state in memory, a fresh table per test
// and the quadratic grouping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench/cpu_time.h"
#include "common/lanes_isa.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/cycle_positions.h"
#include "geometric/model/draw.h"
#include "geometric/model/prepared_draw.h"
#include "geometric/model/repeats.h"
#include "geometric/model/sample.h"
#include "geometric/model/sample_run.h"
#include "geometric/model/sampling_plan.h"
#include "geometric/model/state_steps.h"
#include "geometric/model/table_counter.h"
#include "reference/geometric_reference.h"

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

void SetPerValue(benchmark::State& state, double valuesPerIteration) {
  // The inverted rate of values a nanosecond, so the counter reads in ns.
  state.counters["ns/value"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * valuesPerIteration * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plain definition, one virtual call per uniform, filling `values` each iteration.
void LoopPlainGenerate(benchmark::State& state, int method, double p, std::vector<int>& values) {
  SeedFixed();
  for (auto _ : state) {
    PlainGenerate(method, p, values, VirtualDraw(*OpaqueUniforms()));
    benchmark::DoNotOptimize(values.data());
  }
}

// --- Samplers: Args method, p * 1000, sample size. ---

void BM_GenerateBaseline(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  std::vector<int> values(static_cast<std::size_t>(state.range(2)));
  LoopPlainGenerate(state, method, p, values);
  SetCounters(state, DrawsPerValue(method, p) * static_cast<double>(values.size()), 1);
}

void BM_Generate(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  const auto sample = MakeSample(MethodOfIndex(method), static_cast<int>(state.range(2)), p);
  SeedFixed();
  for (auto _ : state) {
    sample->Generate(g_randomState);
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
// Args method (0), p * 1000, size, lane set.
void BM_ScanBernoulli(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(3));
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
BENCHMARK(BM_ScanBernoulli)
    ->ArgsProduct({{0}, {500, 200, 100, 50, 20, 10}, {100000}, bench::LaneArgs()})
    ->Unit(benchmark::kMicrosecond);

// The scan in each of its shapes at p around the plan's cut-offs, so that
// they can be set where the shapes cross. Args p * 10000, shape (the
// ScanSteps value), lane set; the label names the shape.
void BM_ScanShapes(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(2));
  const double p = static_cast<double>(state.range(0)) / 10000.0;
  const auto steps = static_cast<ScanSteps>(state.range(1));
  std::vector<int> values(100000);
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
  BernoulliScan scan{1u, 0};
  for (auto _ : state) {
    ScanBernoulliIn(steps, scan, threshold, static_cast<int>(values.size()), INT64_MAX, values.data());
    benchmark::DoNotOptimize(values.data());
  }
  SetPerValue(state, static_cast<double>(values.size()));
  state.SetLabel(std::string(LaneIsaName(lanes.isa())) + "/" + ScanStepsName(steps));
}
BENCHMARK(BM_ScanShapes)
    ->ArgsProduct(
        {{50, 80, 90, 100, 110, 120, 150, 200, 300, 350, 400, 450, 500, 600, 700, 1000, 1500, 2000, 3000},
         {static_cast<std::int64_t>(ScanSteps::kTwoPerWord),
          static_cast<std::int64_t>(ScanSteps::kFourPerWord), static_cast<std::int64_t>(ScanSteps::kDense)},
         bench::LaneArgs()})
    ->Unit(benchmark::kMicrosecond);

// The successes of a stretch counted alone, as the threads of a Bernoulli
// run count the stream before they scan it. Args p * 1000, blocks, lane set.
void BM_CountBernoulli(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(2));
  const double p = Param(state, 0);
  const std::int64_t blocks = state.range(1);
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
  std::uint32_t start = 1u;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CountBernoulli(start, threshold, blocks));
    start += 4;
  }
  SetCounters(state, 32.0 * static_cast<double>(blocks), 1);
}
BENCHMARK(BM_CountBernoulli)
    ->ArgsProduct({{200, 10}, {4096}, bench::LaneArgs()})
    ->Unit(benchmark::kMicrosecond);

// --- Each sampler of the plan on its own, forced where the plan would
// choose another, so that a cut-off reads off the rows on both sides of it.
// Rows Sampler/<name>/<method>/<p in millionths>/<values a round>[/<lane set>];
// the cycle places have no lanes. Per value, values filled only. ---

void BM_Sampler(benchmark::State& state, Sampler sampler, bool hasLanes) {
  std::optional<bench::RowLanes> lanes;
  if (hasLanes) lanes.emplace(state, state.range(3));
  const DunmereMethod method = MethodOfIndex(static_cast<int>(state.range(0)));
  const double p = static_cast<double>(state.range(1)) * 1e-6;
  const int n = static_cast<int>(state.range(2));
  const PreparedDraw prepared(method, p, sampler);
  std::vector<int> values(static_cast<std::size_t>(n));
  BernoulliScan scan{1u, 0};
  for (auto _ : state) {
    if (method == DunmereMethod::kBernoulli) {
      prepared.Scan(scan, n, INT64_MAX, values.data());
    } else {
      prepared.Fill(scan.state, values.data(), n);
    }
    benchmark::DoNotOptimize(values.data());
  }
  SetPerValue(state, n);
  state.counters["table bytes"] = static_cast<double>(prepared.Bytes());
  std::string label = SamplerName(sampler);
  if (lanes) label.append("/").append(LaneIsaName(lanes->isa()));
  state.SetLabel(label);
}

// The cycle places' build, once a class a run: Args p in millionths.
void BM_CyclePositionsBuild(benchmark::State& state) {
  const auto threshold =
      static_cast<std::uint32_t>(BernoulliThreshold(static_cast<double>(state.range(0)) * 1e-6));
  for (auto _ : state) {
    const CyclePositions places(threshold, 1u);
    benchmark::DoNotOptimize(places.Bytes());
  }
}
BENCHMARK(BM_CyclePositionsBuild)->Arg(10)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);

struct SamplerRows {
  Sampler sampler;
  std::int64_t method;
  std::vector<std::int64_t> ps;  // millionths
  std::int64_t values;
};

// Each side of the two cut-offs between samplers: the cycle places' 2^20
// successes (p about 0.00098) and the exponential table's 2^16 steps (p
// about 0.00034); the step tables on each side of their log index's.
void RegisterSamplers() {
  const SamplerRows rows[] = {
      {Sampler::kCyclePositions, 0, {10, 100, 500, 900}, 1000},
      {Sampler::kBernoulliScan, 0, {10, 100, 500, 900, 2000}, 1000},
      {Sampler::kExpLanes, 1, {10, 100, 300, 400, 1000, 10000, 200000}, 10000},
      {Sampler::kExpSteps, 1, {10, 100, 300, 400, 1000, 10000, 200000}, 10000},
      {Sampler::kInvFSteps, 2, {10, 20, 70, 100, 1000, 10000, 200000}, 10000},
  };
  for (const SamplerRows& r : rows) {
    const bool hasLanes = r.sampler != Sampler::kCyclePositions;
    auto* b = benchmark::RegisterBenchmark((std::string("Sampler/") + SamplerName(r.sampler)).c_str(),
                                           BM_Sampler, r.sampler, hasLanes);
    if (hasLanes) {
      b->ArgsProduct({{r.method}, r.ps, {r.values}, bench::LaneArgs()});
    } else {
      b->ArgsProduct({{r.method}, r.ps, {r.values}});
    }
    b->Unit(benchmark::kMicrosecond);
  }
}

// --- One thread's P-levels loop: a prepared sampler, then its table and test,
// per sample. Args method, p * 1000, size; per-value time beside the plain
// one-draw loop above (BM_GenerateBaseline). ---

void BM_PreparedTests(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(3));
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  const int n = static_cast<int>(state.range(2));
  const PreparedDraw prepared(MethodOfIndex(method), p);
  TableCounter table(n, p);
  std::vector<int> values(static_cast<std::size_t>(n));
  BernoulliScan scan{1u, 0};
  double sum = 0.0;
  for (auto _ : state) {
    if (method == 0) {
      prepared.Scan(scan, n, INT64_MAX, values.data());
    } else {
      prepared.Fill(scan.state, values.data(), n);
    }
    table.AddAll(values.data(), n);
    sum += table.TestAndClear();
  }
  benchmark::DoNotOptimize(sum);
  SetPerValue(state, n);
  state.counters["table bytes"] = static_cast<double>(prepared.Bytes());
  SetCounters(state, DrawsPerValue(method, p) * n, 1);
  // The row names the plan's path, so a table of rows reads by strategy.
  const SamplingPlan plan = PlanSampling(prepared.Method(), p, 1);
  state.SetLabel(prepared.Method() == DunmereMethod::kBernoulli && plan.sampler == Sampler::kBernoulliScan
                     ? std::string(SamplerName(plan.sampler)) + "/" + ScanStepsName(plan.scan)
                     : SamplerName(plan.sampler));
}

// The same loop with the values counted as the steps are read, none written
// out (the experiments' way for exponential and inverse). Args as above.
void BM_TalliedTests(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(3));
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  const int n = static_cast<int>(state.range(2));
  const PreparedDraw prepared(MethodOfIndex(method), p);
  TableCounter table(n, p);
  std::uint32_t s = 1u;
  double sum = 0.0;
  for (auto _ : state) {
    prepared.Tally(s, n, table);
    sum += table.TestAndClear();
  }
  benchmark::DoNotOptimize(sum);
  SetPerValue(state, n);
}

// Times `count` over 10000 draws a round into the table's cells, cleared
// now and then, before any count could pass what an int holds.
void TimeCounting(benchmark::State& state, const StateSteps& table,
                  int (*count)(const StateSteps&, std::uint32_t&, int, int*)) {
  constexpr int kCount = 10000;
  std::vector<int> cells(static_cast<std::size_t>(table.Most()) + 1);
  std::uint32_t s = 1u;
  int rounds = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(count(table, s, kCount, cells.data()));
    if (++rounds == 100000) {
      std::fill(cells.begin(), cells.end(), 0);
      rounds = 0;
    }
  }
  benchmark::DoNotOptimize(cells.data());
  SetPerValue(state, kCount);
}

// The counting alone, per value: Args method, p * 1000, lane set, and 0 for
// the way CountSteps chooses or 1 for the thresholds whatever p.
void BM_CountSteps(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(2));
  const PreparedDraw prepared(MethodOfIndex(static_cast<int>(state.range(0))), Param(state, 1));
  const StateSteps& table = *prepared.Steps();
  TimeCounting(state, table, state.range(3) != 0 ? CountStepsByThresholds : CountSteps);
}

// The counting alone through one index of the table: Args method, p * 1000,
// lane set, and 0 for the buckets over the top bits or 1 for the log index.
void BM_CountStepsIndexed(benchmark::State& state) {
  const bench::RowLanes lanes(state, state.range(2));
  const PreparedDraw prepared(MethodOfIndex(static_cast<int>(state.range(0))), Param(state, 1));
  const StateSteps table =
      prepared.Steps()->Indexed(state.range(3) != 0 ? StateSteps::Index::kLog : StateSteps::Index::kBuckets);
  TimeCounting(state, table, CountSteps);
}
BENCHMARK(BM_CountStepsIndexed)
    ->ArgsProduct({{1, 2}, {200, 100, 50, 10, 1}, bench::LaneArgs(), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The same loop on the kernels the experiments used before the prepared
// samplers: the lane scan, or the methods of draw.h value by value.
void BM_DrawTests(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  const int n = static_cast<int>(state.range(2));
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
  TableCounter table(n, p);
  std::vector<int> values(static_cast<std::size_t>(n));
  BernoulliScan scan{1u, 0};
  double sum = 0.0;
  for (auto _ : state) {
    if (method == 0) {
      ScanBernoulli(scan, threshold, n, INT64_MAX, values.data());
    } else {
      int* out = values.data();
      DrawValues(MethodOfIndex(method), scan.state, p, n, [&out](int v) { *out++ = v; });
    }
    table.AddAll(values.data(), n);
    sum += table.TestAndClear();
  }
  benchmark::DoNotOptimize(sum);
  SetPerValue(state, n);
}

// The plain one-draw loop alone, per value.
void BM_PlainPerValue(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = Param(state, 1);
  std::vector<int> values(static_cast<std::size_t>(state.range(2)));
  LoopPlainGenerate(state, method, p, values);
  SetPerValue(state, static_cast<double>(values.size()));
}

#define PREPARED_ARGS         \
  Args({0, 200, 10000})       \
      ->Args({0, 10, 10000})  \
      ->Args({1, 200, 10000}) \
      ->Args({1, 10, 10000})  \
      ->Args({2, 200, 10000}) \
      ->Args({2, 10, 10000})
BENCHMARK(BM_PlainPerValue)->PREPARED_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTests)->PREPARED_ARGS->Unit(benchmark::kMicrosecond);
// The prepared loop on each lane set: Args as above, then the lane set.
BENCHMARK(BM_PreparedTests)
    ->ArgsProduct({{0, 1, 2}, {200, 10}, {10000}, bench::LaneArgs()})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TalliedTests)
    ->ArgsProduct({{1, 2}, {200, 10}, {10000}, bench::LaneArgs()})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountSteps)
    ->ArgsProduct({{1, 2}, {200, 150, 120, 100, 70, 50}, bench::LaneArgs(), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// --- Experiments: Args method, p * 1000, size, repeats, pHyp or alpha * 1000, threads (0 all). ---

int ThreadsArg(const benchmark::State& state) {
  return state.range(5) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                             : static_cast<int>(state.range(5));
}

enum class Experiment { kPLevels, kPower };

struct ExperimentArgs {
  int method;
  double p;
  int size;
  int repeats;
  double second;  // pHyp, or alpha for Power
};

ExperimentArgs ArgsOf(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), Param(state, 1), static_cast<int>(state.range(2)),
          static_cast<int>(state.range(3)), Param(state, 4)};
}

// Power runs its repeats once for each of the 19 hypotheses.
void SetExperimentCounters(benchmark::State& state, Experiment experiment, const ExperimentArgs& a,
                           int threads) {
  const double runs = experiment == Experiment::kPower ? 19 : 1;
  SetCounters(state, runs * DrawsPerValue(a.method, a.p) * (static_cast<double>(a.size) * a.repeats),
              threads);
}

void BM_ExperimentBaseline(benchmark::State& state, Experiment experiment) {
  const ExperimentArgs a = ArgsOf(state);
  SeedFixed();
  for (auto _ : state) {
    if (experiment == Experiment::kPLevels) {
      benchmark::DoNotOptimize(
          PlainPLevels(a.size, a.repeats, a.method, a.p, a.second, VirtualDraw(*OpaqueUniforms())));
    } else {
      benchmark::DoNotOptimize(
          PlainPower(a.size, a.repeats, a.method, a.p, a.second, VirtualDraw(*OpaqueUniforms())));
    }
  }
  SetExperimentCounters(state, experiment, a, 1);
}

void BM_Experiment(benchmark::State& state, Experiment experiment) {
  const ExperimentArgs a = ArgsOf(state);
  const int threads = ThreadsArg(state);
  SetThreadCount(threads);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  const bench::CpuTimer cpu;
  for (auto _ : state) {
    if (experiment == Experiment::kPLevels) {
      r.Configure(a.size, a.repeats, MethodOfIndex(a.method), a.p, a.second, 0.05);
      r.RunPLevels(g_randomState);
    } else {
      r.Configure(a.size, a.repeats, MethodOfIndex(a.method), a.p, 0.5, a.second);
      r.RunPower(g_randomState);
    }
    benchmark::DoNotOptimize(r.curve.data());
  }
  cpu.Report(state);
  SetThreadCount(0);
  SetExperimentCounters(state, experiment, a, threads);
}

// The target sweep (bench/target_sweep.py runs it once per target): whole
// P-levels runs of the exponential and inverse methods on one thread, tested
// against p, over p and the size (the plain loop's grouping is quadratic in
// the cells, hours at small p: BM_PlainPerValue is its measure). Args: method,
// p * 100000, size.
void BM_PLevelsAt(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const double p = static_cast<double>(state.range(1)) / 100000.0;
  const int size = static_cast<int>(state.range(2));
  constexpr int kRepeats = 1000;
  SetThreadCount(1);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  for (auto _ : state) {
    r.Configure(size, kRepeats, MethodOfIndex(method), p, p, 0.05);
    r.RunPLevels(g_randomState);
    benchmark::DoNotOptimize(r.curve.data());
  }
  SetThreadCount(0);
  SetPerValue(state, static_cast<double>(size) * kRepeats);
}
BENCHMARK(BM_PLevelsAt)
    ->ArgNames({"method", "p", "size"})
    ->ArgsProduct({{1, 2}, {50000, 10000, 1000, 100, 10, 1}, {10, 30, 60, 100, 10000}})
    ->Unit(benchmark::kMillisecond);

struct ExperimentRun {
  const char* name;
  Experiment experiment;
  std::int64_t method, p, size, repeats, second;  // as the Args above, p and second * 1000
};

const ExperimentRun kExperimentRuns[] = {
    // The default runs of the window: Bernoulli, p 0.5, size 100, 100 repeats.
    {"PLevelsDefault", Experiment::kPLevels, 0, 500, 100, 100, 500},
    {"PowerDefault", Experiment::kPower, 0, 500, 100, 100, 50},
    // D1: P-levels, Bernoulli, p 0.05, size 10000, 10000 repeats, tested against p.
    {"D1", Experiment::kPLevels, 0, 50, 10000, 10000, 50},
    // D2: Power, exponential, p 0.5, size 10000, 1000 repeats.
    {"D2", Experiment::kPower, 1, 500, 10000, 1000, 50},
};

// Whole P-levels runs on one thread where the plan picks each of its
// strategies, named by them (Run/<sampler>/<tests path>/<method>/<p>/<size>).
void BM_PlanRun(benchmark::State& state, ExperimentArgs a) {
  SetThreadCount(1);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  for (auto _ : state) {
    r.Configure(a.size, a.repeats, MethodOfIndex(a.method), a.p, a.second, 0.05);
    r.RunPLevels(g_randomState);
    benchmark::DoNotOptimize(r.curve.data());
  }
  SetThreadCount(0);
  SetExperimentCounters(state, Experiment::kPLevels, a, 1);
  state.SetLabel(std::string(LaneIsaName(ActiveLaneIsa())));
}

// Each side of every cut-off the plan and the tables make on p, in runs of
// some 10^7 values or 10^9 trials.
const ExperimentArgs kPlanRuns[] = {
    {0, 0.0005, 1000, 200, 0.0005},    {0, 0.0007, 1000, 200, 0.0007},    {0, 0.0009, 1000, 200, 0.0009},
    {0, 0.0009, 10000, 200, 0.0009},   {1, 0.0003, 10000, 1000, 0.0003},  {1, 0.0004, 10000, 1000, 0.0004},
    {0, 0.002, 10000, 50, 0.002},      {0, 0.01, 10000, 500, 0.01},       {0, 0.2, 10000, 1000, 0.2},
    {1, 0.00002, 10000, 200, 0.00002}, {1, 0.0001, 10000, 1000, 0.0001},  {1, 0.001, 10000, 1000, 0.001},
    {1, 0.2, 10000, 1000, 0.2},        {2, 0.00002, 10000, 200, 0.00002}, {2, 0.00001, 10000, 100, 0.00001},
    {2, 0.00007, 10000, 500, 0.00007}, {2, 0.001, 10000, 1000, 0.001},    {2, 0.01, 10000, 1000, 0.01},
    {2, 0.2, 10000, 1000, 0.2},
};

void RegisterPlanRuns() {
  for (const ExperimentArgs& a : kPlanRuns) {
    const SamplingPlan plan = PlanSampling(MethodOfIndex(a.method), a.p, 1);
    const std::string name = std::string("Run/") + SamplerName(plan.sampler) + "/" +
                             TestsPathName(plan.tests) + "/" + std::to_string(a.method) + "/" +
                             std::to_string(a.p) + "/" + std::to_string(a.size);
    benchmark::RegisterBenchmark(name.c_str(), BM_PlanRun, a)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

// Whole sample runs, which fill values through the plan's sampler: Args
// method, p in millionths, size.
void BM_SampleRun(benchmark::State& state) {
  const DunmereMethod method = MethodOfIndex(static_cast<int>(state.range(0)));
  const double p = static_cast<double>(state.range(1)) * 1e-6;
  const auto sample = MakeSample(method, static_cast<int>(state.range(2)), p);
  SeedFixed();
  for (auto _ : state) benchmark::DoNotOptimize(GenerateSample(*sample, method, g_randomState).draws);
  SetPerValue(state, static_cast<double>(state.range(2)));
  state.SetLabel(SamplerName(PlanSampling(method, p, 1).sampler));
}
BENCHMARK(BM_SampleRun)
    ->ArgsProduct({{1, 2}, {200000, 50000, 10000, 1000, 100}, {100000}})
    ->Unit(benchmark::kMicrosecond);

// Each run's baseline, then the run on one thread and on all.
void RegisterExperiments() {
  for (const ExperimentRun& run : kExperimentRuns) {
    const auto args = [&run](std::int64_t threads) {
      return std::vector<std::int64_t>{run.method, run.p, run.size, run.repeats, run.second, threads};
    };
    benchmark::RegisterBenchmark((std::string(run.name) + "/baseline").c_str(), BM_ExperimentBaseline,
                                 run.experiment)
        ->Args(args(1))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(run.name, BM_Experiment, run.experiment)
        ->Args(args(1))
        ->Args(args(0))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // Whole P-levels runs of each method (p = pHyp = 0.2, size 10000, 5000
  // repeats) at 1, 2, 4 and all threads: the CPU time should not grow with
  // the threads.
  for (const std::int64_t method : {0, 1, 2}) {
    for (const std::int64_t threads : {1, 2, 4, 0}) {
      benchmark::RegisterBenchmark("DScaling", BM_Experiment, Experiment::kPLevels)
          ->Args({method, 200, 10000, 5000, 200, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterSamplers();
  RegisterExperiments();
  RegisterPlanRuns();
  return bench::RunBenchmarks(argc, argv);
}
