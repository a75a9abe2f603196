#include "geometric/model/repeats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>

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

// Takes the lock back after a task. It is held for a microsecond or so at a
// time, far less than a thread takes to wake up, so try a while first.
void Relock(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < 2000; ++i) {
    if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock.lock();
}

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

// Estimated work of one block of repetitions.
constexpr std::int64_t kBlockWork = 1000000;

// Exponential and inverse samples take exactly sampleSize draws each, so
// sample r starts r * sampleSize draws after the run's start: blocks of
// repetitions run on any thread from a state reached by jump-ahead.
bool BlockTests(const TestRun& run, int threads) {
  const std::uint32_t start = g_randomState;
  const auto n = static_cast<std::uint64_t>(run.sampleSize);
  const int samples = run.Samples();
  // Blocks of about a millisecond, so that the threads finish within one of
  // each other; at least eight per thread.
  const std::int64_t perSample =
      std::max<std::int64_t>(1, EstimatedWork(run.method, run.sampleSize, 1, run.p));
  const int blockSize = static_cast<int>(
      std::clamp<std::int64_t>(kBlockWork / perSample, 1, std::max(1, samples / (threads * 8))));
  const int blocks = (samples + blockSize - 1) / blockSize;
  // Each on its own cache line: every thread reads `stopped` once per sample.
  alignas(64) std::atomic<int> next{0};
  alignas(64) std::atomic<bool> stopped{false};
  alignas(64) std::atomic<std::uint64_t> reached{0};  // draws consumed, as far as any block got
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

// Storage for the values of one stretch. A worker scans into the buffers of
// the stretches it scanned before, so they are written where they were last
// written and mostly read there too.
struct Buffer {
  std::unique_ptr<int[]> values;
  std::int64_t capacity = 0;
};

// The values of one stretch of the stream, scanned on its own: its first
// value counts only the failures inside the stretch until it is joined to
// the stretches before it.
struct Stretch {
  enum class Stage { kScanning, kScanned, kJoined, kTesting, kTested };
  std::int64_t index = 0;   // place in the stream
  std::uint32_t start = 0;  // state before the stretch's first draw
  int owner = 0;            // the worker that scans it, and tests it if free
  Stage stage = Stage::kScanning;
  Buffer buffer;
  std::int64_t count = 0;
  std::int64_t trailing = 0;  // failures after the last success
  std::int64_t begin = 0;     // index of the first value in the joined stream
  std::int64_t draws = 0;     // draws of the samples that end in it, once tested
};

constexpr std::int64_t kSegmentBlocks = 256;
constexpr std::int64_t kMaxStretchBlocks = std::int64_t{1} << 25;  // 2^30 draws
// Values a stretch holds: with the next one it fits in a core's own cache,
// and a sample of up to a few thousand values seldom straddles two.
constexpr double kStretchValues = 32768.0;

// `reserve` values are taken at once when the buffer is new, so that it
// seldom grows (and is copied) during the scan.
void ScanStretch(Stretch& s, std::uint32_t threshold, std::int64_t blocks, std::int64_t reserve) {
  BernoulliScan scan{s.start, 0};
  Buffer& b = s.buffer;
  s.count = 0;
  while (blocks > 0) {
    const std::int64_t segment = std::min(blocks, kSegmentBlocks);
    if (b.capacity - s.count < segment * 32) {
      const std::int64_t capacity = std::max({2 * b.capacity, s.count + segment * 32, reserve});
      auto grown = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(capacity));
      std::copy(b.values.get(), b.values.get() + s.count, grown.get());
      b.values = std::move(grown);
      b.capacity = capacity;
    }
    s.count +=
        ScanBernoulli(scan, threshold, std::numeric_limits<int>::max(), segment, b.values.get() + s.count);
    blocks -= segment;
  }
  s.trailing = scan.failures;
}

// Bernoulli samples take an unknown number of draws, but which draws succeed
// does not depend on where samples begin. So the stream is scanned in
// stretches (reached by jump-ahead) on all threads and the stretches are
// joined in order; once joined, a stretch's samples (those whose last value
// lies in it) are tested, by preference on the thread that scanned it, where
// its values still are. Nothing waits for all threads at once; a window of
// stretches bounds the memory.
bool StreamTests(const TestRun& run, int threads) {
  using Stage = Stretch::Stage;
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(run.p));
  const std::int64_t n = run.sampleSize;
  const int samples = run.Samples();
  const std::int64_t needed = samples * n;
  const std::uint32_t start = g_randomState;
  // Some 32768 values or a sample's per stretch, but sixteen stretches per
  // thread at least, so that a short run keeps every thread busy to its end;
  // the window holds a few stretches per thread, as far as some 16 MB of
  // values allow.
  const double values = std::min(std::max(static_cast<double>(n), kStretchValues),
                                 static_cast<double>(needed) / (16.0 * threads));
  const std::int64_t blocks = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::ceil(values / run.p / 32.0)), 64, kMaxStretchBlocks);
  const double expectedCount = static_cast<double>(blocks) * 32.0 * run.p;
  // A stretch's count is binomial: its mean and eight deviations, and one segment.
  const std::int64_t reserve = std::min<std::int64_t>(
      blocks * 32,
      static_cast<std::int64_t>(expectedCount + 8.0 * std::sqrt(expectedCount)) + kSegmentBlocks * 32);
  const std::uint32_t stretchJump = JumpMultiplier(static_cast<std::uint64_t>(blocks) * 32);
  const std::int64_t window = std::max<std::int64_t>(
      std::int64_t{2} * threads + 4,
      std::min<std::int64_t>(std::int64_t{8} * threads + 8,
                             static_cast<std::int64_t>(4194304.0 / std::max(expectedCount, 1.0))));

  struct Piece {
    const int* values;
    int count;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Stretch> live;  // stretch released + i at live[i]
  std::vector<std::vector<Buffer>> spare(static_cast<std::size_t>(threads));  // by owner
  std::int64_t released = 0;
  std::int64_t handedOut = 0;
  std::int64_t joined = 0;
  std::int64_t settled = 0;   // stretches 0 .. settled - 1 are all tested
  std::int64_t untested = 0;  // joined stretches waiting for or in their tests
  std::int64_t joinedValues = 0;
  std::int64_t carry = 0;  // failures after the last success joined
  std::uint32_t nextStart = start;
  std::int64_t tested = 0;  // samples 0 .. tested - 1 are all tested
  std::int64_t testedDraws = 0;
  bool stop = false;
  bool cancelled = false;

  const auto at = [&](std::int64_t i) -> Stretch& { return live[static_cast<std::size_t>(i - released)]; };
  // The samples whose last value lies in a joined stretch.
  const auto firstEnding = [&](const Stretch& t) { return t.begin / n; };
  const auto endEnding = [&](const Stretch& t) {
    return std::min<std::int64_t>(samples, (t.begin + t.count) / n);
  };
  const auto mayScan = [&] {
    if (joinedValues >= needed) return false;
    // The stretches in hand are expected to complete the run.
    const std::int64_t inHand = handedOut - joined;
    if (inHand > 0 && static_cast<double>(joinedValues) + static_cast<double>(inHand) * expectedCount >=
                          static_cast<double>(needed))
      return false;
    if (handedOut - released < window) return true;
    // A sample longer than the window: nothing else can move, so widen it.
    return inHand == 0 && untested == 0;
  };
  // What a worker does next: test a stretch of its own, scan a new one, or
  // test someone else's. Null with scan false: nothing to do.
  struct Task {
    Stretch* test = nullptr;
    bool scan = false;
  };
  const auto next = [&](int worker) {
    Stretch* other = nullptr;
    for (std::int64_t i = settled; i < joined; ++i) {
      Stretch& t = at(i);
      if (t.stage != Stage::kJoined) continue;
      if (t.owner == worker) return Task{&t, false};
      if (other == nullptr) other = &t;
    }
    if (mayScan()) return Task{nullptr, true};
    return Task{other, false};
  };
  // Moves the tested prefix on and releases the stretches no untested sample needs.
  const auto settle = [&] {
    while (settled < joined && at(settled).stage == Stage::kTested) {
      const Stretch& t = at(settled);
      testedDraws += t.draws;
      tested = endEnding(t);
      ++settled;
    }
    while (released < settled && live.front().begin + live.front().count <= tested * n) {
      spare[static_cast<std::size_t>(live.front().owner)].push_back(std::move(live.front().buffer));
      live.pop_front();
      ++released;
    }
  };

  RunWorkers(threads, [&](int worker) {
    TableCounter table(run.sampleSize, run.hypotheses[0]);
    std::vector<Piece> pieces;
    std::vector<Buffer>& own = spare[static_cast<std::size_t>(worker)];
    std::unique_lock<std::mutex> lock(mutex);
    try {
      for (;;) {
        Task task;
        changed.wait(lock, [&] {
          if (stop || tested == samples) return true;
          task = next(worker);
          return task.test != nullptr || task.scan;
        });
        if (stop || tested == samples) return;
        if (StopRequested(run.control)) {
          stop = true;
          cancelled = true;
          changed.notify_all();
          return;
        }
        if (task.test != nullptr) {
          Stretch& t = *task.test;
          t.stage = Stage::kTesting;
          const std::int64_t k0 = firstEnding(t);
          const std::int64_t k1 = endEnding(t);
          const std::int64_t first = k0 * n;
          const std::int64_t end = k1 * n;
          // From the stretch holding the first value on, all are still kept.
          std::int64_t j = t.index;
          while (j > released && at(j).begin > first) --j;
          pieces.clear();
          for (; j < joined; ++j) {
            const Stretch& s = at(j);
            if (s.begin >= end) break;
            const std::int64_t from = std::max(first, s.begin);
            const std::int64_t to = std::min(end, s.begin + s.count);
            if (from < to)
              pieces.push_back({s.buffer.values.get() + (from - s.begin), static_cast<int>(to - from)});
          }
          lock.unlock();
          std::int64_t draws = 0;
          std::size_t piece = 0;
          int used = 0;  // values of pieces[piece] already taken
          for (std::int64_t k = k0; k < k1; ++k) {
            table.SetHypothesis(run.HypothesisOf(static_cast<int>(k)));
            draws += n;  // each value's failures and its success
            for (std::int64_t left = n; left > 0;) {
              const int take = static_cast<int>(std::min<std::int64_t>(left, pieces[piece].count - used));
              draws += table.AddAll(pieces[piece].values + used, take);
              used += take;
              left -= take;
              if (used == pieces[piece].count) {
                ++piece;
                used = 0;
              }
            }
            run.pValues[k] = table.TestAndClear();
            Done(run.control, 1);
          }
          Relock(lock);
          t.draws = draws;
          t.stage = Stage::kTested;
          --untested;
          settle();
        } else {
          Stretch& s = live.emplace_back();
          s.index = handedOut;
          s.owner = worker;
          if (!own.empty()) {
            s.buffer = std::move(own.back());
            own.pop_back();
          }
          s.start = nextStart;
          nextStart *= stretchJump;
          ++handedOut;
          lock.unlock();
          ScanStretch(s, threshold, blocks, reserve);
          Relock(lock);
          s.stage = Stage::kScanned;
          // Join in order: the failures before a stretch belong to its first value.
          while (joined < handedOut) {
            Stretch& t = at(joined);
            if (t.stage != Stage::kScanned) break;
            if (t.count > 0) {
              t.buffer.values[0] = static_cast<int>(t.buffer.values[0] + carry);
              carry = 0;
            }
            carry += t.trailing;
            t.begin = joinedValues;
            joinedValues += t.count;
            ++joined;
            // A stretch in which no sample ends is tested as soon as joined.
            t.stage = firstEnding(t) < endEnding(t) ? Stage::kJoined : Stage::kTested;
            if (t.stage == Stage::kJoined) ++untested;
          }
          settle();
        }
        changed.notify_all();
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      stop = true;
      changed.notify_all();
      throw;
    }
  });
  // The samples tested in order end right after the success of their last value.
  g_randomState = Advance(start, static_cast<std::uint64_t>(testedDraws));
  return !cancelled;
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
