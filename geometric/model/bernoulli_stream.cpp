#include "geometric/model/bernoulli_stream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/uniform.h"
#include "geometric/model/prepared_draw.h"

namespace {

// Draws of one scan block: 32 lanes, one draw each.
constexpr std::int64_t kBlockDraws = 32;
// Blocks scanned between two checks of a stretch's storage.
constexpr std::int64_t kSegmentBlocks = 256;
constexpr std::int64_t kMinStretchBlocks = 64;
constexpr std::int64_t kMaxStretchBlocks = std::int64_t{1} << 25;  // 2^30 draws
// A stretch's buffer may take this many values to scan it in one call (512 KB).
constexpr std::int64_t kWholeStretchValues = std::int64_t{1} << 17;
// Values a stretch holds: with the next one it fits in a core's own cache,
// and a sample of up to a few thousand values seldom straddles two.
constexpr double kStretchValues = 32768.0;
// Stretches per thread at least, so that a short run keeps every thread busy to its end.
constexpr double kStretchesPerThread = 16.0;
// A stretch's count is binomial: room for its mean and this many deviations.
constexpr double kReserveDeviations = 8.0;
// Values the window of stretches in memory holds at most (16 MB).
constexpr double kWindowValues = 4194304.0;
// The lock is held for a microsecond or so at a time, far less than a thread
// takes to wake up, so a worker tries this often before it sleeps on it.
constexpr int kRelockSpins = 2000;

void Relock(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < kRelockSpins; ++i) {
    if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock.lock();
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
// the stretches before it. Neighbours in the window belong to other workers,
// so each keeps its lines to itself.
struct alignas(kCacheLine) Stretch {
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
using Stage = Stretch::Stage;

// A run of consecutive values of the joined stream.
struct Piece {
  const int* values;
  int count;
};

// The size of the stretches and of the window, fixed for a run.
struct StreamPlan {
  std::int64_t blocks = 0;   // scan blocks per stretch
  std::int64_t reserve = 0;  // values a new buffer takes at once
  double expectedCount = 0;  // values a stretch is expected to hold
  std::int64_t window = 0;   // stretches in memory at most (unless a sample needs more)
  std::uint32_t jump = 1;    // multiplier from one stretch's start to the next

  StreamPlan(std::int64_t sampleSize, std::int64_t needed, double p, int threads) {
    // Some kStretchValues values or a sample's per stretch, but
    // kStretchesPerThread stretches per thread at least. Every thread takes
    // the one lock a few times a stretch, so beyond four threads stretches
    // grow with them (up to four times, kWholeStretchValues), and the lock
    // stays as seldom taken.
    const double stretch = kStretchValues * std::clamp(threads / 4.0, 1.0, 4.0);
    const double values = std::min(std::max(static_cast<double>(sampleSize), stretch),
                                   static_cast<double>(needed) / (kStretchesPerThread * threads));
    blocks = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(values / p / kBlockDraws)),
                                      kMinStretchBlocks, kMaxStretchBlocks);
    expectedCount = static_cast<double>(blocks * kBlockDraws) * p;
    reserve = std::min<std::int64_t>(
        blocks * kBlockDraws,
        static_cast<std::int64_t>(expectedCount + kReserveDeviations * std::sqrt(expectedCount)) +
            kSegmentBlocks * kBlockDraws);
    jump = RandomState::JumpMultiplier(static_cast<std::uint64_t>(blocks * kBlockDraws));
    // A few stretches per thread, as far as kWindowValues allow.
    window = std::max<std::int64_t>(
        std::int64_t{2} * threads + 4,
        std::min<std::int64_t>(std::int64_t{8} * threads + 8,
                               static_cast<std::int64_t>(kWindowValues / std::max(expectedCount, 1.0))));
  }
};

// Scans `blocks` blocks from the stretch's start into its buffer. `reserve`
// values are taken at once when the buffer is new, so that it seldom grows
// (and is copied) during the scan.
void ScanStretch(Stretch& s, const PreparedDraw& draw, std::int64_t blocks, std::int64_t reserve) {
  BernoulliScan scan{s.start, 0};
  Buffer& b = s.buffer;
  std::int64_t count = 0;
  while (blocks > 0) {
    // A call costs a little however few values it finds, and where the
    // cycle's places are read it finds far fewer values than draws: so room
    // for all the rest at once where that is not much more than a stretch
    // holds, and each call takes as many blocks as the room surely holds.
    const std::int64_t most = draw.MostValues(blocks);
    const std::int64_t need = most <= std::max(2 * reserve, kWholeStretchValues)
                                  ? most
                                  : std::min(blocks, kSegmentBlocks) * kBlockDraws;
    if (b.capacity - count < need) {
      const std::int64_t capacity = std::max({2 * b.capacity, count + need, reserve});
      auto grown = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(capacity));
      std::copy(b.values.get(), b.values.get() + count, grown.get());
      b.values = std::move(grown);
      b.capacity = capacity;
    }
    const std::int64_t room = b.capacity - count;
    const std::int64_t segment = most <= room ? blocks : std::min(blocks, room / kBlockDraws);
    count += draw.Scan(scan, std::numeric_limits<int>::max(), segment, b.values.get() + count);
    blocks -= segment;
  }
  s.count = count;
  s.trailing = scan.failures;
}

// Tests the values of `pieces` as samples k0 .. k1 - 1; returns their draws:
// each value's failures and its success.
std::int64_t TestPieces(SampleTester& tester, const std::vector<Piece>& pieces, std::int64_t k0,
                        std::int64_t k1, std::int64_t n) {
  std::int64_t draws = 0;
  std::size_t piece = 0;
  int used = 0;  // values of pieces[piece] already taken
  for (std::int64_t k = k0; k < k1; ++k) {
    tester.Begin(k);
    draws += n;
    for (std::int64_t left = n; left > 0;) {
      const int take = static_cast<int>(std::min<std::int64_t>(left, pieces[piece].count - used));
      draws += tester.Add(pieces[piece].values + used, take);
      used += take;
      left -= take;
      if (used == pieces[piece].count) {
        ++piece;
        used = 0;
      }
    }
    tester.Finish(k);
  }
  return draws;
}

// The stream shared by the workers of one run. Everything but the scanning
// and testing themselves happens under `mutex_`. Once joined, a stretch's
// samples (those whose last value lies in it) are tested, by preference on
// the thread that scanned it, where its values still are. Nothing waits for
// all threads at once; the window of stretches bounds the memory.
class Stream {
 public:
  Stream(const TestRun& run, const PreparedDraw& draw, int threads, std::uint32_t start)
      : run_(run),
        draw_(draw),
        n_(run.sampleSize),
        samples_(run.Samples()),
        needed_(samples_ * n_),
        plan_(n_, needed_, run.p, threads),
        spare_(static_cast<std::size_t>(threads)),
        nextStart_(start) {}

  TestsEnd Run(int threads) {
    WorkerPool::Shared().Run(threads, [this](int worker) { Work(worker); });
    return {!cancelled_, static_cast<std::uint64_t>(testedDraws_)};
  }

 private:
  // What a worker does next: test a stretch (its own first), or scan a new one.
  struct Task {
    Stretch* test = nullptr;
    bool scan = false;
  };

  Stretch& At(std::int64_t i) { return live_[static_cast<std::size_t>(i - released_)]; }
  // The samples whose last value lies in a joined stretch.
  std::int64_t FirstEnding(const Stretch& t) const { return t.begin / n_; }
  std::int64_t EndEnding(const Stretch& t) const {
    return std::min<std::int64_t>(samples_, (t.begin + t.count) / n_);
  }

  void Work(int worker) {
    SampleTester tester(run_);
    std::vector<Piece> pieces;
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      for (;;) {
        Task task;
        changed_.wait(lock, [&] {
          if (stop_ || tested_ == samples_) return true;
          task = Next(worker);
          return task.test != nullptr || task.scan;
        });
        if (stop_ || tested_ == samples_) return;
        if (StopRequested(run_.control)) {
          stop_ = true;
          cancelled_ = true;
          changed_.notify_all();
          return;
        }
        if (task.test != nullptr) {
          Test(worker, *task.test, tester, pieces, lock);
        } else {
          Scan(worker, lock);
        }
        changed_.notify_all();
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      stop_ = true;
      changed_.notify_all();
      throw;
    }
  }

  bool MayScan() const {
    if (joinedValues_ >= needed_) return false;
    // The stretches in hand are expected to complete the run.
    const std::int64_t inHand = handedOut_ - joined_;
    if (inHand > 0 &&
        static_cast<double>(joinedValues_) + static_cast<double>(inHand) * plan_.expectedCount >=
            static_cast<double>(needed_))
      return false;
    if (handedOut_ - released_ < plan_.window) return true;
    // A sample longer than the window: nothing else can move, so widen it.
    return inHand == 0 && untested_ == 0;
  }

  Task Next(int worker) {
    Stretch* other = nullptr;
    for (std::int64_t i = settled_; i < joined_; ++i) {
      Stretch& t = At(i);
      if (t.stage != Stage::kJoined) continue;
      if (t.owner == worker) return Task{&t, false};
      if (other == nullptr) other = &t;
    }
    if (MayScan()) return Task{nullptr, true};
    return Task{other, false};
  }

  // The pieces of the kept stretches that hold values first .. end - 1.
  void Collect(const Stretch& t, std::int64_t first, std::int64_t end, std::vector<Piece>& pieces) {
    std::int64_t j = t.index;
    while (j > released_ && At(j).begin > first) --j;
    pieces.clear();
    for (; j < joined_; ++j) {
      const Stretch& s = At(j);
      if (s.begin >= end) break;
      const std::int64_t from = std::max(first, s.begin);
      const std::int64_t to = std::min(end, s.begin + s.count);
      if (from < to)
        pieces.push_back({s.buffer.values.get() + (from - s.begin), static_cast<int>(to - from)});
    }
  }

  void Test(int worker, Stretch& t, SampleTester& tester, std::vector<Piece>& pieces,
            std::unique_lock<std::mutex>& lock) {
    t.stage = Stage::kTesting;
    const std::int64_t k0 = FirstEnding(t);
    const std::int64_t k1 = EndEnding(t);
    Collect(t, k0 * n_, k1 * n_, pieces);
    lock.unlock();
    const std::int64_t draws = TestPieces(tester, pieces, k0, k1, n_);
    if (run_.control != nullptr) run_.control->AddDone(static_cast<std::uint64_t>(k1 - k0));
    run_.Tested(worker, k0, k1);
    Relock(lock);
    t.draws = draws;
    t.stage = Stage::kTested;
    --untested_;
    Settle();
  }

  void Scan(int worker, std::unique_lock<std::mutex>& lock) {
    Stretch& s = live_.emplace_back();
    s.index = handedOut_;
    s.owner = worker;
    s.buffer = TakeSpare(worker);
    s.start = nextStart_;
    nextStart_ *= plan_.jump;
    ++handedOut_;
    lock.unlock();
    ScanStretch(s, draw_, plan_.blocks, plan_.reserve);
    Relock(lock);
    s.stage = Stage::kScanned;
    Join();
    Settle();
  }

  // Joins the scanned stretches in order: the failures before a stretch
  // belong to its first value.
  void Join() {
    while (joined_ < handedOut_) {
      Stretch& t = At(joined_);
      if (t.stage != Stage::kScanned) break;
      if (t.count > 0) {
        t.buffer.values[0] = static_cast<int>(t.buffer.values[0] + carry_);
        carry_ = 0;
      }
      carry_ += t.trailing;
      t.begin = joinedValues_;
      joinedValues_ += t.count;
      ++joined_;
      // A stretch in which no sample ends is tested as soon as joined.
      t.stage = FirstEnding(t) < EndEnding(t) ? Stage::kJoined : Stage::kTested;
      if (t.stage == Stage::kJoined) ++untested_;
    }
  }

  // Moves the tested prefix on and releases the stretches no untested sample needs.
  void Settle() {
    while (settled_ < joined_ && At(settled_).stage == Stage::kTested) {
      const Stretch& t = At(settled_);
      testedDraws_ += t.draws;
      tested_ = EndEnding(t);
      ++settled_;
    }
    while (released_ < settled_ && live_.front().begin + live_.front().count <= tested_ * n_) {
      // Buffers are kept for the next scans, but no more than the window
      // holds: freeing one would hand its pages back to the system, and the
      // next scan would fault them in again.
      if (spares_ < plan_.window) {
        spare_[static_cast<std::size_t>(live_.front().owner)].push_back(std::move(live_.front().buffer));
        ++spares_;
      }
      live_.pop_front();
      ++released_;
    }
  }

  // A buffer the worker scanned into before, else another worker's, else none.
  Buffer TakeSpare(int worker) {
    if (spares_ == 0) return {};
    std::vector<Buffer>* from = &spare_[static_cast<std::size_t>(worker)];
    for (std::size_t i = 0; from->empty(); ++i) from = &spare_[i];
    Buffer b = std::move(from->back());
    from->pop_back();
    --spares_;
    return b;
  }

  const TestRun& run_;
  const PreparedDraw& draw_;
  const std::int64_t n_;
  const std::int64_t samples_;
  const std::int64_t needed_;
  const StreamPlan plan_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Stretch> live_;                // stretch released_ + i at live_[i]
  std::vector<std::vector<Buffer>> spare_;  // by owner
  std::int64_t spares_ = 0;                 // buffers in spare_
  std::uint32_t nextStart_;
  std::int64_t released_ = 0;
  std::int64_t handedOut_ = 0;
  std::int64_t joined_ = 0;
  std::int64_t settled_ = 0;   // stretches 0 .. settled_ - 1 are all tested
  std::int64_t untested_ = 0;  // joined stretches waiting for or in their tests
  std::int64_t joinedValues_ = 0;
  std::int64_t carry_ = 0;   // failures after the last success joined
  std::int64_t tested_ = 0;  // samples 0 .. tested_ - 1 are all tested
  std::int64_t testedDraws_ = 0;
  bool stop_ = false;
  bool cancelled_ = false;
};

// Blocks scanned between two looks at a cancel inside one long sample: some
// millisecond of trials.
constexpr std::int64_t kPartBlocks = std::int64_t{1} << 17;

// Scans the n values of a sample a part at a time; false when stopped part way.
bool ScanInParts(const PreparedDraw& draw, BernoulliScan& scan, int* out, int n, const RunControl* control) {
  for (int got = 0, parts = 0; got < n; ++parts) {
    if (parts > 0 && StopRequested(control)) return false;
    got += draw.Scan(scan, n - got, kPartBlocks, out + got);
  }
  return true;
}

// One thread: each sample scanned straight from the one before.
TestsEnd SequentialStream(const TestRun& run, const PreparedDraw& draw, std::uint32_t start) {
  SampleTester tester(run);
  const int samples = run.Samples();
  std::vector<int> values(static_cast<std::size_t>(run.sampleSize));
  BernoulliScan scan{start, 0};
  TestsEnd end;
  for (int r = 0; r < samples; ++r) {
    if (StopRequested(run.control)) {
      end.complete = false;
      return end;
    }
    tester.Begin(r);
    if (!ScanInParts(draw, scan, values.data(), run.sampleSize, run.control)) {
      end.complete = false;
      return end;
    }
    end.draws += static_cast<std::uint64_t>(run.sampleSize + tester.Add(values.data(), run.sampleSize));
    tester.Finish(r);
    if (run.control != nullptr) run.control->AddDone(1);
    run.Tested(0, r, r + 1);
  }
  return end;
}

// One worker's table and sample, made on its own thread at its first block.
struct SampleScratch {
  explicit SampleScratch(const TestRun& run)
      : tester(run), values(static_cast<std::size_t>(run.sampleSize)) {}
  SampleTester tester;
  std::vector<int> values;
};

// Where the successes of the stream lie, stretch by stretch: the stream is
// cut into stretches of `blocks` scan blocks (reached by jump-ahead), whose
// successes are counted on all threads; their sums say where any value of
// the joined stream begins.
class SuccessMap {
 public:
  SuccessMap(const PreparedDraw& draw, std::uint32_t start, std::int64_t needed, double p)
      : draw_(draw),
        start_(start),
        blocks_(StretchBlocks(needed, p)),
        jump_(RandomState::JumpMultiplier(static_cast<std::uint64_t>(blocks_ * kBlockDraws))),
        sums_(1, 0) {}

  static std::size_t Bytes(std::int64_t needed, double p) {
    const double draws = static_cast<double>(needed) / p;
    const double stretches = draws / static_cast<double>(StretchBlocks(needed, p) * kBlockDraws);
    return static_cast<std::size_t>((stretches * 17.0 / 16.0 + kSpareStretches + 2.0) * sizeof(std::int64_t));
  }

  // Counts stretches until they hold `needed` successes; false when stopped.
  bool Count(std::int64_t needed, double p, const RunControl* control) {
    for (double deviations = 0.0; sums_.back() < needed; deviations = kReserveDeviations) {
      // The count is binomial: the first round counts the draws its mean
      // needs, about half the time enough; a second one has room for many
      // deviations, so that a third is all but never needed.
      const double left = static_cast<double>(needed - sums_.back());
      const double draws = (left + deviations * std::sqrt(left)) / p;
      const auto more =
          static_cast<std::uint64_t>(std::ceil(draws / static_cast<double>(blocks_ * kBlockDraws)));
      const auto from = static_cast<std::uint64_t>(sums_.size() - 1);
      // Room for the later rounds at once, so that the sums are not copied.
      if (deviations == 0.0) sums_.reserve(sums_.size() + more + more / 16 + kSpareStretches);
      sums_.resize(sums_.size() + more);
      RunShape shape;
      shape.units = more;
      shape.workPerUnit = kCountWorkPerDraw * static_cast<double>(blocks_ * kBlockDraws);
      const std::uint32_t first =
          RandomState::Advance(start_, from * static_cast<std::uint64_t>(blocks_ * kBlockDraws));
      const RunEnd end = RunBlocks(
          PlanRun(shape), more, nullptr, [&](int, std::uint64_t a, std::uint64_t b, const StopCheck&) {
            if (StopRequested(control)) return a;
            std::uint32_t state =
                first * RandomState::JumpMultiplier(a * static_cast<std::uint64_t>(blocks_ * kBlockDraws));
            for (std::uint64_t i = a; i < b; ++i) {
              sums_[from + i + 1] = draw_.Count(state, blocks_);
              state *= jump_;
            }
            return b;
          });
      if (!end.complete) return false;
      for (std::size_t i = from + 1; i < sums_.size(); ++i) sums_[i] += sums_[i - 1];
    }
    return true;
  }

  // Where the stream stands right after its first `values` values: the state
  // and the draws made. `scratch` holds at least one value.
  struct Place {
    std::uint32_t state;
    std::uint64_t draws;
  };
  Place After(std::int64_t values, int* scratch, int room) const {
    // The stretch that holds the last of them.
    const auto j = static_cast<std::uint64_t>(std::lower_bound(sums_.begin() + 1, sums_.end(), values) -
                                              (sums_.begin() + 1));
    const std::uint64_t stretchDraws = static_cast<std::uint64_t>(blocks_ * kBlockDraws);
    BernoulliScan scan{RandomState::Advance(start_, j * stretchDraws), 0};
    std::uint64_t draws = j * stretchDraws;
    for (std::int64_t left = values - sums_[j]; left > 0;) {
      const int got =
          draw_.Scan(scan, static_cast<int>(std::min<std::int64_t>(left, room)), blocks_, scratch);
      for (int i = 0; i < got; ++i) draws += static_cast<std::uint64_t>(scratch[i]) + 1;
      left -= got;
    }
    return {scan.state, draws};
  }

 private:
  // Rough nanoseconds of counting one draw.
  static constexpr double kCountWorkPerDraw = 0.03;
  // Stretches that the run's count may take beyond its mean, for the budget.
  static constexpr std::uint64_t kSpareStretches = 64;
  // At most some million stretches, each of a few thousand draws at least,
  // so that finding a place costs far less than the samples that follow it.
  static std::int64_t StretchBlocks(std::int64_t needed, double p) {
    const double draws = static_cast<double>(needed) / p;
    // Whole steps of every lane set's count.
    const double blocks =
        std::ceil(draws / (1048576.0 * kBlockDraws * kMinStretchBlocks)) * kMinStretchBlocks;
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(blocks), kMinStretchBlocks, kMaxStretchBlocks);
  }

  const PreparedDraw& draw_;
  const std::uint32_t start_;
  const std::int64_t blocks_;
  const std::uint32_t jump_;
  std::vector<std::int64_t> sums_;  // successes before stretch j
};

// Where the successes are read by lanes: their count places every block of
// samples in the stream, and each block is scanned and tested as on one
// thread, by the run engine.
TestsEnd CountedTests(const TestRun& run, const PreparedDraw& draw, const RunPlan& plan,
                      std::uint32_t start) {
  const std::int64_t n = run.sampleSize;
  const std::int64_t samples = run.Samples();
  SuccessMap map(draw, start, samples * n, run.p);
  if (!map.Count(samples * n, run.p, run.control)) return {false, 0};
  std::vector<Padded<std::unique_ptr<SampleScratch>>> scratch(static_cast<std::size_t>(plan.threads));
  const RunEnd end = RunBlocks(
      plan, static_cast<std::uint64_t>(samples), run.control,
      [&](int w, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
        auto& own = scratch[static_cast<std::size_t>(w)].value;
        if (!own) own = std::make_unique<SampleScratch>(run);
        int* values = own->values.data();
        const SuccessMap::Place at = map.After(static_cast<std::int64_t>(first) * n, values, run.sampleSize);
        BernoulliScan scan{at.state, 0};
        for (std::uint64_t r = first; r < last; ++r) {
          if (stop()) return r;
          own->tester.Begin(static_cast<std::int64_t>(r));
          if (!ScanInParts(draw, scan, values, run.sampleSize, run.control)) return r;
          own->tester.Add(values, run.sampleSize);
          own->tester.Finish(static_cast<std::int64_t>(r));
        }
        run.Tested(w, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last));
        return last;
      });
  std::vector<int> values(static_cast<std::size_t>(run.sampleSize));
  return {end.complete,
          map.After(static_cast<std::int64_t>(end.reached) * n, values.data(), run.sampleSize).draws};
}

}  // namespace

TestsEnd StreamTests(const TestRun& run, const PreparedDraw& draw, RunShape shape, TestsPath path,
                     std::uint32_t start) {
  if (path == TestsPath::kSequentialStream) return SequentialStream(run, draw, start);
  if (path == TestsPath::kCountedStream) {
    RunShape counted = shape;
    counted.sharedBytes +=
        SuccessMap::Bytes(static_cast<std::int64_t>(run.sampleSize) * run.Samples(), run.p);
    const RunPlan plan = PlanRun(counted);
    if (plan.threads <= 1) return SequentialStream(run, draw, start);
    return CountedTests(run, draw, plan, start);
  }
  // About two stretches a thread, each as large as a sample or a whole scan.
  const auto values = std::max<std::int64_t>(
      {run.sampleSize, static_cast<std::int64_t>(kStretchValues), kWholeStretchValues});
  shape.bytesPerThread += std::size_t{2} * static_cast<std::size_t>(values) * sizeof(int);
  shape.sharedBytes += static_cast<std::size_t>(kWindowValues) * sizeof(int);
  const int threads = ThreadsFor(shape.workPerUnit * static_cast<double>(shape.units), shape.bytesPerThread,
                                 shape.sharedBytes);
  if (threads <= 1) return SequentialStream(run, draw, start);
  return Stream(run, draw, threads, start).Run(threads);
}
