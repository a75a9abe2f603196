#include "geometric/model/repeats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/draw.h"
#include "geometric/model/run_split.h"
#include "geometric/model/sample.h"
#include "geometric/model/table_counter.h"
#include "geometric/model/worker_pool.h"

namespace {

std::atomic<std::int64_t> g_minimumWork{200000};

}  // namespace

std::int64_t MinimumWorkPerThread() { return g_minimumWork.load(std::memory_order_relaxed); }
void SetMinimumWorkPerThread(std::int64_t work) { g_minimumWork.store(work, std::memory_order_relaxed); }

std::int64_t EstimatedWork(int method, int sampleSize, int repeats, double p) {
  // Per value: lanes scan 1 / p trials; two logarithms; (1 - p) / p search steps.
  double perValue = 12.0;
  if (method == kMethodBernoulli) perValue = 2.0 + 0.5 / p;
  if (method != kMethodBernoulli && method != kMethodExp) perValue = 3.0 + 3.0 * (1.0 - p) / p;
  const double work = perValue * sampleSize * static_cast<double>(repeats);
  return work > 9e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(work);
}

namespace {

// Repeated tests: `groups` runs of `repeats` consecutive samples of one
// sampler, group g tested against hypotheses[g]. The p-values of all groups
// follow one another in pValues; so do the samples in the random sequence.
struct TestRun {
  double* pValues;
  int repeats;
  int groups;
  const double* hypotheses;
  int method;
  int sampleSize;
  double p;
  RunControl* control;

  int Samples() const { return repeats * groups; }
  double HypothesisOf(int sample) const { return hypotheses[sample / repeats]; }
};

void Done(RunControl* control, std::uint64_t n) {
  if (control != nullptr) control->AddDone(n);
}

// Raises `target` to at least `value`.
void RaiseTo(std::atomic<std::uint64_t>& target, std::uint64_t value) {
  std::uint64_t seen = target.load(std::memory_order_relaxed);
  while (seen < value && !target.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// One sample of the exponential or inverse method.
void DrawInto(int method, std::uint32_t& state, double p, std::vector<int>& values) {
  int* out = values.data();
  DrawValues(method, state, p, static_cast<int>(values.size()), [&out](int v) { *out++ = v; });
}

bool SequentialTests(const TestRun& run) {
  TableCounter table(run.sampleSize, run.hypotheses[0]);
  const int samples = run.Samples();
  if (run.method == kMethodBernoulli) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(run.p));
    std::vector<int> values(static_cast<std::size_t>(run.sampleSize));
    BernoulliScan scan{g_randomState, 0};
    for (int r = 0; r < samples; ++r) {
      if (StopRequested(run.control)) {
        g_randomState = scan.state;
        return false;
      }
      table.SetHypothesis(run.HypothesisOf(r));
      ScanBernoulli(scan, threshold, run.sampleSize, std::numeric_limits<std::int64_t>::max(), values.data());
      table.AddAll(values.data(), run.sampleSize);
      run.pValues[r] = table.TestAndClear();
      Done(run.control, 1);
    }
    g_randomState = scan.state;
    return true;
  }
  std::vector<int> values(static_cast<std::size_t>(run.sampleSize));
  std::uint32_t state = g_randomState;
  for (int r = 0; r < samples; ++r) {
    if (StopRequested(run.control)) {
      g_randomState = state;
      return false;
    }
    table.SetHypothesis(run.HypothesisOf(r));
    DrawInto(run.method, state, run.p, values);
    table.AddAll(values.data(), run.sampleSize);
    run.pValues[r] = table.TestAndClear();
    Done(run.control, 1);
  }
  g_randomState = state;
  return true;
}

// Exponential and inverse samples take exactly sampleSize draws each, so
// sample r starts r * sampleSize draws after the run's start: blocks of
// repetitions run on any thread from a state reached by jump-ahead.
bool BlockTests(const TestRun& run, int threads) {
  const std::uint32_t start = g_randomState;
  const auto n = static_cast<std::uint64_t>(run.sampleSize);
  const int samples = run.Samples();
  const int blockSize = std::max(1, samples / (threads * 8));
  const int blocks = (samples + blockSize - 1) / blockSize;
  std::atomic<int> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<std::uint64_t> reached{0};  // draws consumed, as far as any block got
  RunWorkers(std::min(threads, blocks), [&](int) {
    TableCounter table(run.sampleSize, run.hypotheses[0]);
    std::vector<int> values(static_cast<std::size_t>(run.sampleSize));
    for (;;) {
      const int b = next.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks) return;
      const int r0 = b * blockSize;
      const int r1 = std::min(samples, r0 + blockSize);
      std::uint32_t state = Advance(start, static_cast<std::uint64_t>(r0) * n);
      for (int r = r0; r < r1; ++r) {
        if (stopped.load(std::memory_order_relaxed) || StopRequested(run.control)) {
          stopped.store(true, std::memory_order_relaxed);
          return;
        }
        DrawInto(run.method, state, run.p, values);
        table.SetHypothesis(run.HypothesisOf(r));
        table.AddAll(values.data(), run.sampleSize);
        run.pValues[r] = table.TestAndClear();
        RaiseTo(reached, static_cast<std::uint64_t>(r + 1) * n);
        Done(run.control, 1);
      }
    }
  });
  if (stopped.load()) {
    g_randomState = Advance(start, reached.load());
    return false;
  }
  g_randomState = Advance(start, static_cast<std::uint64_t>(samples) * n);
  return true;
}

// The values of one stretch of the stream, scanned on its own: the first
// value counts only the failures inside the stretch, until the stretches
// before it are known.
struct Stretch {
  std::uint32_t start = 0;  // state before the stretch's first draw
  std::unique_ptr<int[]> values;
  std::int64_t capacity = 0;
  std::int64_t count = 0;
  std::int64_t lead = 0;      // failures before the first success
  std::int64_t trailing = 0;  // failures after the last success
};

constexpr std::int64_t kSegmentBlocks = 256;
constexpr std::int64_t kMaxStretchBlocks = std::int64_t{1} << 25;  // 2^30 draws

void ScanStretch(Stretch& s, std::uint32_t threshold, std::int64_t blocks) {
  BernoulliScan scan{s.start, 0};
  s.count = 0;
  while (blocks > 0) {
    const std::int64_t segment = std::min(blocks, kSegmentBlocks);
    if (s.capacity - s.count < segment * 32) {
      const std::int64_t capacity = std::max(2 * s.capacity, s.count + segment * 32);
      auto grown = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(capacity));
      std::copy(s.values.get(), s.values.get() + s.count, grown.get());
      s.values = std::move(grown);
      s.capacity = capacity;
    }
    s.count +=
        ScanBernoulli(scan, threshold, std::numeric_limits<int>::max(), segment, s.values.get() + s.count);
    blocks -= segment;
  }
  s.lead = s.count > 0 ? s.values[0] : 0;
  s.trailing = scan.failures;
}

// Bernoulli samples take an unknown number of draws, but the successes in
// the stream do not depend on where samples begin: the value stream is
// scanned in stretches on all threads, joined in order, cut into samples of
// sampleSize values and tested on all threads. Values past the last complete
// sample wait for the next round.
bool StreamTests(const TestRun& run, int threads) {
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(run.p));
  const std::int64_t n = run.sampleSize;
  std::uint32_t roundStart = g_randomState;
  // Where the samples tested so far end; a cancelled run stops there.
  std::uint32_t boundary = g_randomState;
  std::int64_t carry = 0;  // failures since the last success scanned
  std::vector<int> leftover;
  std::vector<Stretch> stretches;
  const int samples = run.Samples();
  int done = 0;
  while (done < samples) {
    if (StopRequested(run.control)) {
      g_randomState = boundary;
      return false;
    }
    // Draws for the values still wanted (up to a round's worth), with a margin
    // that a round rarely falls short of.
    const std::int64_t wanted =
        static_cast<std::int64_t>(samples - done) * n - static_cast<std::int64_t>(leftover.size());
    const std::int64_t cap = std::max<std::int64_t>(std::int64_t{1} << 22, std::int64_t{4} * threads * n);
    const double values = static_cast<double>(std::min(wanted, cap));
    const double draws = std::ceil((values + 4.0 * std::sqrt(values) + 32.0) / run.p);
    const auto totalBlocks = static_cast<std::int64_t>(std::ceil(draws / 32.0));
    const std::int64_t stretches16 = std::int64_t{16} * threads;
    std::int64_t perStretch = std::max<std::int64_t>(64, (totalBlocks + stretches16 - 1) / stretches16);
    perStretch = std::min(perStretch, kMaxStretchBlocks);
    const auto count = static_cast<int>((totalBlocks + perStretch - 1) / perStretch);
    if (static_cast<int>(stretches.size()) < count) stretches.resize(static_cast<std::size_t>(count));
    const std::uint32_t stretchJump = JumpMultiplier(static_cast<std::uint64_t>(perStretch) * 32);
    std::uint32_t state = roundStart;
    for (int c = 0; c < count; ++c) {
      stretches[c].start = state;
      state *= stretchJump;
    }
    const std::uint32_t roundEnd = state;

    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    RunWorkers(std::min(threads, count), [&](int) {
      for (;;) {
        const int c = next.fetch_add(1, std::memory_order_relaxed);
        if (c >= count) return;
        if (stopped.load(std::memory_order_relaxed) || StopRequested(run.control)) {
          stopped.store(true, std::memory_order_relaxed);
          return;
        }
        ScanStretch(stretches[c], threshold, perStretch);
      }
    });
    if (stopped.load()) {
      g_randomState = boundary;
      return false;
    }

    // Join: the failures before a stretch belong to its first value.
    struct Piece {
      std::int64_t begin;
      const int* values;
    };
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<std::size_t>(count) + 1);
    std::int64_t total = static_cast<std::int64_t>(leftover.size());
    if (!leftover.empty()) pieces.push_back({0, leftover.data()});
    for (int c = 0; c < count; ++c) {
      Stretch& s = stretches[c];
      if (s.count > 0) {
        s.values[0] = static_cast<int>(s.values[0] + carry);
        carry = 0;
        pieces.push_back({total, s.values.get()});
        total += s.count;
      }
      carry += s.trailing;
    }
    const int complete = static_cast<int>(std::min<std::int64_t>(samples - done, total / n));
    // The state right after the success that ends the first `samples` samples of this round.
    const auto endOfSamples = [&](int samples) {
      std::int64_t last = samples * n - 1 - static_cast<std::int64_t>(leftover.size());
      for (int c = 0; c < count; ++c) {
        const Stretch& s = stretches[c];
        if (last >= s.count) {
          last -= s.count;
          continue;
        }
        std::int64_t offset = s.lead;
        for (std::int64_t i = 1; i <= last; ++i) offset += s.values[i] + 1;
        return Advance(s.start, static_cast<std::uint64_t>(offset) + 1);
      }
      return roundEnd;  // not reached: the round holds those values
    };

    next = 0;
    RunWorkers(std::min(threads, std::max(complete, 1)), [&](int) {
      TableCounter table(run.sampleSize, run.hypotheses[0]);
      for (;;) {
        const int k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= complete) return;
        if (stopped.load(std::memory_order_relaxed) || StopRequested(run.control)) {
          stopped.store(true, std::memory_order_relaxed);
          return;
        }
        table.SetHypothesis(run.HypothesisOf(done + k));
        std::int64_t at = k * n;
        const std::int64_t end = at + n;
        auto piece = std::upper_bound(pieces.begin(), pieces.end(), at,
                                      [](std::int64_t x, const Piece& q) { return x < q.begin; }) -
                     1;
        while (at < end) {
          const std::int64_t pieceEnd = piece + 1 == pieces.end() ? total : (piece + 1)->begin;
          const std::int64_t stop = std::min(end, pieceEnd);
          table.AddAll(piece->values + (at - piece->begin), static_cast<int>(stop - at));
          at = stop;
          ++piece;
        }
        run.pValues[done + k] = table.TestAndClear();
        Done(run.control, 1);
      }
    });
    if (stopped.load()) {
      // Stop after the samples handed out so far, which are whole.
      const int taken = std::min(next.load(), complete);
      g_randomState = taken > 0 ? endOfSamples(taken) : boundary;
      return false;
    }

    if (complete > 0) boundary = endOfSamples(complete);
    if (done + complete == samples) {
      g_randomState = boundary;
      return true;
    }
    std::vector<int> rest;
    rest.reserve(static_cast<std::size_t>(total - complete * n));
    for (std::int64_t at = complete * n; at < total; ++at) {
      auto piece = std::upper_bound(pieces.begin(), pieces.end(), at,
                                    [](std::int64_t x, const Piece& q) { return x < q.begin; }) -
                   1;
      rest.push_back(piece->values[at - piece->begin]);
    }
    leftover = std::move(rest);
    roundStart = roundEnd;
    done += complete;
  }
  return true;
}

// One sampler serves all repetitions, so they take consecutive stretches of
// the random sequence. Reports each repetition; false when cancelled.
bool RunTests(const TestRun& run) {
  if (run.repeats <= 0 || run.groups <= 0) return true;
  const int samples = run.Samples();
  if (!SampleArgumentsValid(run.sampleSize, run.p)) {
    // The empty sample draws nothing and is never tested.
    for (int r = 0; r < samples; ++r) run.pValues[r] = 0.0;
    Done(run.control, static_cast<std::uint64_t>(samples));
    return true;
  }
  const std::int64_t work = EstimatedWork(run.method, run.sampleSize, samples, run.p);
  const std::int64_t least = std::max<std::int64_t>(MinimumWorkPerThread(), 1);
  const int threads =
      static_cast<int>(std::min<std::int64_t>(ThreadCount(), std::max<std::int64_t>(1, work / least)));
  if (threads <= 1) return SequentialTests(run);
  if (run.method == kMethodBernoulli) return StreamTests(run, threads);
  return BlockTests(run, threads);
}

}  // namespace

Repeats::Repeats(double p, double pHyp, double alpha) : curve(20, 0.0), p(p), pHyp(pHyp), alpha(alpha) {}

void Repeats::Configure(int sampleSize, int repeats, int method, double p, double pHyp, double alpha) {
  this->sampleSize = sampleSize;
  this->repeats = repeats;
  this->method = method;
  this->p = p;
  this->pHyp = pHyp;
  this->alpha = alpha;
  points = 21;
  curve.assign(static_cast<std::size_t>(points), 0.0);
}

void Repeats::RunPLevels(RunControl* control) {
  const int n = repeats > 0 ? repeats : 0;
  if (control != nullptr) control->SetTotal(static_cast<std::uint64_t>(n));
  std::vector<double> pv(static_cast<std::size_t>(n));
  if (!RunTests(TestRun{pv.data(), repeats, 1, &pHyp, method, sampleSize, p, control})) return;
  curve.resize(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(points - 1);
    curve[static_cast<std::size_t>(i)] = ShareAtMost(pv.data(), repeats, x);
  }
}

void Repeats::RunPower(RunControl* control) {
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
  if (!RunTests(TestRun{pv.data(), repeats, inner, hypotheses.data(), method, sampleSize, p, control}))
    return;
  for (int i = 1; i <= inner; ++i) {
    curve[static_cast<std::size_t>(i)] = ShareAtMost(
        pv.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n), repeats, alpha);
  }
}

void RepeatTests(double* pValues, int repeats, int method, int sampleSize, double p, double pHyp,
                 RunControl* control) {
  if (control != nullptr) control->SetTotal(repeats > 0 ? static_cast<std::uint64_t>(repeats) : 0);
  RunTests(TestRun{pValues, repeats, 1, &pHyp, method, sampleSize, p, control});
}

double ShareAtMost(const double* values, int count, double x) {
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;
  if (count <= 0) return 0.0;  // no values: none at most x, rather than 0 / 0
  int hits = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] <= x) ++hits;
  }
  return static_cast<double>(hits) / static_cast<double>(count);
}
