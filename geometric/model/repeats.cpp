#include "geometric/model/repeats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/run_watch.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_stream.h"
#include "geometric/model/prepared_draw.h"
#include "geometric/model/sample.h"
#include "geometric/model/sampling_plan.h"
#include "geometric/model/test_run.h"

std::size_t TesterBytes(int sampleSize, double p) {
  // No value exceeds the one of the smallest uniform: ln(2^-32) / ln(1 - p).
  const double largest =
      p >= 1.0 ? 0.0 : std::min(std::log(RandomState::kScale) / std::log1p(-p), 2147483647.0);
  // The counts grow by doubling from 64 cells; the expected counts only as far as needed.
  double cells = 64.0;
  while (cells <= largest) cells *= 2.0;
  const double bytes = cells * sizeof(int) + (largest + 1.0) * sizeof(double) +
                       static_cast<double>(std::max(sampleSize, 0)) * sizeof(int);
  return static_cast<std::size_t>(bytes);
}

namespace {

// Rough nanoseconds of one value with its share of the test, by method: lanes
// scan 1 / p trials; two logarithms; (1 - p) / p search steps.
double WorkPerValue(DunmereMethod method, double p) {
  if (method == DunmereMethod::kBernoulli) return 2.0 + 0.5 / p;
  if (method == DunmereMethod::kExp) return 12.0;
  return 3.0 + 3.0 * (1.0 - p) / p;
}

// Work between two looks at a cancel inside one long sample (rough nanoseconds).
constexpr double kPartWork = 4.0e6;

// Draws a sample a part of `part` values at a time, each part(done, k) of k
// values from the done-th, so that a cancel stops even a sample of seconds
// soon; false when stopped part way.
template <class Part>
bool InParts(int n, int part, const StopCheck& stop, Part&& draw) {
  for (int done = 0; done < n; done += part) {
    if (done > 0 && stop()) return false;
    draw(done, std::min(part, n - done));
  }
  return true;
}

// One worker's table and sample, made on its own thread at its first block.
struct Scratch {
  Scratch(const TestRun& run) : tester(run), values(static_cast<std::size_t>(run.sampleSize)) {}
  SampleTester tester;
  std::vector<int> values;
};

// Exponential and inverse samples take exactly sampleSize draws each, so
// sample r starts r * sampleSize draws after the run's start: blocks of
// samples run on any thread from a state reached by jump-ahead. A table of
// steps counts its values as it reads them.
TestsEnd BlockTests(const TestRun& run, const PreparedDraw& draw, const RunShape& shape, TestsPath path,
                    std::uint32_t start) {
  const auto n = static_cast<std::uint64_t>(run.sampleSize);
  const RunPlan plan = PlanRun(shape);
  std::vector<Padded<std::unique_ptr<Scratch>>> scratch(static_cast<std::size_t>(std::max(plan.threads, 1)));
  const int part = static_cast<int>(
      std::clamp(kPartWork / WorkPerValue(run.method, run.p), 1.0, static_cast<double>(run.sampleSize)));
  const bool tally = path == TestsPath::kCountAsRead;
  const auto block = [&](int w, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
    auto& own = scratch[static_cast<std::size_t>(w)].value;
    if (!own) own = std::make_unique<Scratch>(run);
    std::uint32_t state = RandomState::Advance(start, first * n);
    for (std::uint64_t r = first; r < last; ++r) {
      if (stop()) return r;
      const auto sample = static_cast<std::int64_t>(r);
      own->tester.Begin(sample);
      if (tally) {
        if (!InParts(run.sampleSize, part, stop,
                     [&](int, int k) { draw.Tally(state, k, own->tester.Table()); }))
          return r;
      } else {
        int* values = own->values.data();
        if (!InParts(run.sampleSize, part, stop,
                     [&](int done, int k) { draw.Fill(state, values + done, k); }))
          return r;
        own->tester.Add(values, run.sampleSize);
      }
      own->tester.Finish(sample);
    }
    return last;
  };
  const RunEnd end =
      RunBlocks(plan, shape.units, run.control,
                [&](int w, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
                  const std::uint64_t done = block(w, first, last, stop);
                  run.Tested(w, static_cast<std::int64_t>(first), static_cast<std::int64_t>(done));
                  return done;
                });
  return {end.complete, end.reached * n};
}

// One sampler serves all repetitions, so they take consecutive stretches of
// the random sequence from `state`. Reports each repetition and leaves `state`
// after the last sample tested in order.
TestsEnd RunTests(const TestRun& run, std::uint32_t& state) {
  if (run.repeats <= 0 || run.groups <= 0) return {};
  const int samples = run.Samples();
  if (!SampleArgumentsValid(run.sampleSize, run.p)) {
    // The empty sample draws nothing and is never tested.
    for (int r = 0; r < samples; ++r) run.pValues[r] = 0.0;
    if (run.control != nullptr) run.control->AddDone(static_cast<std::uint64_t>(samples));
    return {};
  }
  const SamplingPlan sampling = PlanSampling(run.method, run.p, WorkerLimit());
  const PreparedDraw draw(run.method, run.p);
  RunShape shape;
  shape.units = static_cast<std::uint64_t>(samples);
  shape.workPerUnit = WorkPerValue(run.method, run.p) * run.sampleSize;
  shape.bytesPerThread = TesterBytes(run.sampleSize, run.p);
  shape.sharedBytes = draw.Bytes();
  if (RunWatch* watch = WatchOf(run.control); watch != nullptr && run.markCount > 0)
    watch->Prepare(static_cast<std::size_t>(run.groups) * static_cast<std::size_t>(run.markCount),
                   std::max(ThreadCount(), 1));
  TestsEnd end;
  if (run.method == DunmereMethod::kBernoulli) {
    end = StreamTests(run, draw, shape, sampling.tests, state);
  } else {
    end = BlockTests(run, draw, shape, sampling.tests, state);
  }
  state = RandomState::Advance(state, end.draws);
  return end;
}

}  // namespace

void TestRun::Tested(int worker, std::int64_t first, std::int64_t last) const {
  RunWatch* watch = WatchOf(control);
  if (watch == nullptr || markCount <= 0 || last <= first) return;
  double* sums = watch->Sums(worker);
  for (std::int64_t s = first; s < last; ++s) {
    double* group = sums + (s / repeats) * markCount;
    for (int j = 0; j < markCount; ++j) group[j] += pValues[s] <= marks[j] ? 1.0 : 0.0;
  }
  watch->Finish(worker, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last));
}

Repeats::Repeats(double p, double pHyp, double alpha) : curve(20, 0.0), p(p), pHyp(pHyp), alpha(alpha) {}

void Repeats::Configure(int sampleSize, int repeats, DunmereMethod method, double p, double pHyp,
                        double alpha) {
  this->sampleSize = sampleSize;
  this->repeats = repeats;
  this->method = method;
  this->p = p;
  this->pHyp = pHyp;
  this->alpha = alpha;
  points = 21;
  curve.assign(static_cast<std::size_t>(points), 0.0);
  soFar = false;
}

void Repeats::RunPLevels(std::uint32_t& state, RunControl* control) {
  draws = 0;
  const int n = repeats > 0 ? repeats : 0;
  if (control != nullptr) control->SetTotal(static_cast<std::uint64_t>(n));
  std::vector<double> pv(static_cast<std::size_t>(n));
  std::vector<double> marks(static_cast<std::size_t>(std::max(points, 0)));
  for (int i = 0; i < points; ++i) marks[static_cast<std::size_t>(i)] = PointOf(i);
  const TestsEnd end = RunTests(
      TestRun{pv.data(), repeats, 1, &pHyp, method, sampleSize, p, control, marks.data(), points}, state);
  if (!end.complete) return;
  draws = end.draws;
  curve.resize(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i)
    curve[static_cast<std::size_t>(i)] = ShareAtMost(pv.data(), repeats, PointOf(i));
}

double Repeats::PointOf(int i) const { return static_cast<double>(i) / static_cast<double>(points - 1); }

void Repeats::PLevelsSoFar(const std::vector<double>& counts, std::uint64_t tested) {
  const int n =
      static_cast<int>(std::min<std::uint64_t>(tested, static_cast<std::uint64_t>(std::max(repeats, 0))));
  curve.assign(static_cast<std::size_t>(points), 0.0);
  for (int i = 0; i < points && static_cast<std::size_t>(i) < counts.size(); ++i)
    curve[static_cast<std::size_t>(i)] =
        ShareOf(static_cast<int>(counts[static_cast<std::size_t>(i)]), n, PointOf(i));
  repeats = n;
  soFar = true;
}

void Repeats::PowerSoFar(const std::vector<double>& hits, std::uint64_t tested) {
  const int inner = points > 2 ? points - 2 : 0;
  const double nan = std::nan("");
  curve.assign(static_cast<std::size_t>(points), nan);
  soFar = true;
  if (points < 1 || repeats <= 0) return;
  curve[0] = 1.0;
  for (int g = 0; g < inner && static_cast<std::size_t>(g) < hits.size(); ++g) {
    const std::uint64_t before = static_cast<std::uint64_t>(g) * static_cast<std::uint64_t>(repeats);
    if (tested <= before) break;
    const int n =
        static_cast<int>(std::min<std::uint64_t>(tested - before, static_cast<std::uint64_t>(repeats)));
    curve[static_cast<std::size_t>(g) + 1] =
        ShareOf(static_cast<int>(hits[static_cast<std::size_t>(g)]), n, alpha);
  }
  if (tested >= static_cast<std::uint64_t>(inner) * static_cast<std::uint64_t>(repeats))
    curve[static_cast<std::size_t>(points - 1)] = 1.0;
}

void Repeats::RunPower(std::uint32_t& state, RunControl* control) {
  draws = 0;
  const int inner = points > 2 ? points - 2 : 0;
  const int n = repeats > 0 ? repeats : 0;
  if (control != nullptr)
    control->SetTotal(static_cast<std::uint64_t>(inner) * static_cast<std::uint64_t>(n));
  curve.resize(static_cast<std::size_t>(points));
  if (points < 1) return;
  curve[0] = 1.0;
  curve[static_cast<std::size_t>(points - 1)] = 1.0;
  // All 19 hypotheses in one run: each point's sampler continues the sequence
  // where the one before stopped, so the points follow one another.
  std::vector<double> hypotheses(static_cast<std::size_t>(inner));
  for (int i = 1; i <= inner; ++i)
    hypotheses[i - 1] = static_cast<double>(i) / static_cast<double>(points - 1);
  std::vector<double> pv(static_cast<std::size_t>(inner) * static_cast<std::size_t>(n));
  const TestsEnd end = RunTests(
      TestRun{pv.data(), repeats, inner, hypotheses.data(), method, sampleSize, p, control, &alpha, 1},
      state);
  if (!end.complete) return;
  draws = end.draws;
  for (int i = 1; i <= inner; ++i) {
    curve[static_cast<std::size_t>(i)] = ShareAtMost(
        pv.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n), repeats, alpha);
  }
}

void RepeatTests(double* pValues, int repeats, DunmereMethod method, int sampleSize, double p, double pHyp,
                 std::uint32_t& state, RunControl* control) {
  if (control != nullptr) control->SetTotal(repeats > 0 ? static_cast<std::uint64_t>(repeats) : 0);
  RunTests(TestRun{pValues, repeats, 1, &pHyp, method, sampleSize, p, control}, state);
}

double ShareAtMost(const double* values, int count, double x) {
  int hits = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] <= x) ++hits;
  }
  return ShareOf(hits, count, x);
}

double ShareOf(int hits, int count, double x) {
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;
  if (count <= 0) return 0.0;  // no values: none at most x, rather than 0 / 0
  return static_cast<double>(hits) / static_cast<double>(count);
}
