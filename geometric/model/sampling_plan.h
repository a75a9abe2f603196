// Every choice among the fast paths of a run, made in one place from the
// method, p and the threads a run may use. Each path gives the plain
// definition's numbers; the plan only says which is the faster.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometric/model/methods.h"

// How a prepared sampler reads its values.
enum class Sampler {
  kAllZero,         // p 1: every value 0 after one draw
  kBernoulliScan,   // trials scanned in lanes
  kCyclePositions,  // sparse trials: the successes' places in the state cycle
  kExpSteps,        // exponential read off a step table
  kExpLanes,        // exponential logarithms in lanes
  kInvFSteps,       // inverse search read off a step table
};

// How a run's samples are drawn and tested.
enum class TestsPath {
  kFillThenCount,     // blocks on threads: values filled, then counted (exponential lanes, p 1)
  kCountAsRead,       // blocks on threads: a step table counts as it reads
  kSequentialStream,  // Bernoulli on one thread
  kCountedStream,     // Bernoulli: stretches' successes counted on all threads first
  kJoinedStream,      // Bernoulli: stretches scanned on any thread, joined in order
};

// How the lane scan steps through Bernoulli trials; every shape gives the
// same numbers.
enum class ScanSteps {
  kTwoPerWord,   // wide steps, each word's first 2 positions without a branch
  kFourPerWord,  // wide steps, 4 positions a word
  kDense,        // a word a step (where compares give bit masks: each vector compresses its successes)
};

// How the active target reads the scan's words of successes, which moves
// the shapes' cut-offs.
enum class ScanWords {
  kCompressed,  // 64-draw words; compares give bit masks, so dense steps compress positions
  kWide,        // 64-draw words
  kNarrow,      // 32-draw words, where 64 draws' vectors would crowd the registers
};

struct SamplingPlan {
  Sampler sampler;
  TestsPath tests;
  ScanSteps scan;  // where the sampler scans trials
};

// The figures below are whole p-levels runs on one thread (bench rows
// Run/..., size 10000 unless said, pHyp = p), CPU time of the other way over
// this one's, AVX2 then AVX-512, medians of five alternated rounds.

// Bernoulli successes of one class are read from their places in the cycle
// when there are at most this many (p below about 0.001, 4 MB); denser ones
// are scanned, which is then cheap enough, and their places would take a
// short run longer to build than to scan. Scanned, size 1000, 200 repeats:
// p 0.0005 2.09, 1.56; p 0.0007 1.34, 0.98; p 0.0009 0.86, 0.65, where the
// build outweighs the scan; size 10000 at p 0.0009: 5.93, 4.12.
inline constexpr std::uint64_t kMostCyclePositions = std::uint64_t{1} << 20;

// About ln(2^32) / -ln(1 - p) exponential values; beyond some 2^16 (p below
// about 0.00034) the step table leaves the caches, and a logarithm in lanes
// is cheaper than a miss. Lanes at p 0.001: 2.02, 1.52, p 0.0004: 1.34,
// 1.10; the table at p 0.0003: 0.90, 1.09, p 0.0001: 1.06, 1.15, p 0.00002:
// 1.70, 1.72.
inline constexpr double kMostExpSteps = 65536.0;

// Counting the Bernoulli stream first pays where a success comes every few
// draws: whole runs' CPU time against independent processes at 2, 4 and 15
// threads, p 0.2: 1.01, 1.16, 1.09 counted against 1.55, 1.73, 1.09 joined;
// p 0.05: 1.06, 1.14, 1.29 against 0.98, 1.35, 1.72; at p 0.03 and below the
// count, a tenth of a value's work or more, costs more than joining saves.
// Joined at p 0.2 (size 10000, 5000 repeats), wall time, AVX2 then AVX-512:
// 2 threads 0.92, 1.13; 4 threads 1.28, 1.12.
inline constexpr double kCountedStreamFromP = 0.04;

// The scan's shapes by p: how many positions a word reads without a branch
// grows with p, so that few words hold more; past some p the branch-free
// reading writes more slots than there are values, and a word's values are
// read off one by one, or compressed. Set where BM_ScanShapes' rows cross,
// µs for 100000 values, two against four positions a word: AVX2 (64-draw
// words) p 0.011: 320 against 354, 0.012: 308 against 308; AVX-512
// (compressed, four words a step) 0.009: 230 against 235, 0.01: 220 against
// 213, but on every core at once four positions lose: P-levels, p 0.01, size
// 100000, 2000 tests on 15 threads took 732 ms of CPU against 593 (on one
// thread 500 both), so compressed words keep the 64-draw words' 0.012;
// SSE4 (32-draw words) 0.02: 387 against 470, 0.03: 310 against 299.
inline constexpr double kFourPerWordFromP = 0.012;
inline constexpr double kNarrowFourPerWordFromP = 0.03;
// Four positions a word against the dense step: AVX-512 (compressed) p
// 0.035: 96.9 against 106, 0.04: 102 against 95.3; AVX2 0.05: 167 against
// 184, 0.06: 197 against 187; SSE4 0.1: 176 against 206, 0.15: 242 against
// 195.
inline constexpr double kCompressedScanFromP = 0.038;
inline constexpr double kDenseScanFromP = 0.055;
inline constexpr double kNarrowDenseScanFromP = 0.12;

// A step table is read through a log index only where its buckets over the
// top bits would take more than 32 KB, a first-level cache (p below about
// 0.1), and only where fewer of the log index's lookups step through the
// breaks than of the buckets' (p above about 0.00005). Through the buckets:
// exponential p 0.001 1.24, 1.24; inverse p 0.001 1.21, 1.22, p 0.01 1.30,
// 1.34; filled, in whole sample runs of 100000 values (BM_SampleRun),
// inverse p 0.05 1.08, 1.14, p 0.01 1.09, 1.11, exponential p 0.05 1.07,
// 1.11. Through the log index at inverse p 0.00002: 1.10, 1.17.
inline constexpr int kLogFromBucketBits = 13;
constexpr bool LogIndexMayPay(int bucketBits) { return bucketBits > kLogFromBucketBits; }
constexpr bool LogIndexPays(double logInsideShare, double bucketsInsideShare) {
  return logInsideShare < bucketsInsideShare;
}

// How a step table counts a sample's values as it reads them.
enum class StepCount {
  kThresholds,  // states counted against the breaks next to the smallest levels, in lanes
  kEachState,   // each state looked up
};

// Counting against the thresholds pays where few states lie past the last of
// them (p above about 0.12 for the exponential): at 0.12 (13% past) both
// ways cost the same, at 0.1 (18%) looking each state up wins. Each state
// looked up at p 0.2: exponential 1.21, 1.43, inverse 1.23, 1.43; the
// thresholds at inverse p 0.01: 2.34, 2.35. On fewer than eight lanes a
// vector's sixteen compares cost more than four lookups (SSE4 8.7 µs
// against the 1-lane target's 7.9 for 10000 draws at p 0.2).
inline constexpr double kThresholdsPastShare = 0.13;
inline constexpr std::size_t kFewestThresholdLanes = 8;
// A sample of fewer values than this is counted by a lookup a value, never
// against the thresholds: their counters cost more to set up and sum than
// the lookups they save (whole P-levels runs on one thread, 1000 repeats of
// 10 values at p 0.5, exponential: AVX2 0.102 ms by thresholds against 0.056
// by lookups, AVX-512 0.084 against 0.056, SSE4 0.058 against 0.056; 60
// values: AVX2 0.116 against 0.100, AVX-512 0.122 against 0.101; 100 values:
// the thresholds 1% the faster).
inline constexpr int kThresholdsMinValues = 64;
constexpr bool ThresholdsInLanes(std::size_t lanes) { return lanes >= kFewestThresholdLanes; }
// Asked once a sample of `count` values.
constexpr StepCount PlanStepCount(double pastShare, std::size_t lanes, int count) {
  return pastShare < kThresholdsPastShare && ThresholdsInLanes(lanes) && count >= kThresholdsMinValues
             ? StepCount::kThresholds
             : StepCount::kEachState;
}

// How a table of counts lays out its cells.
enum class CounterLayout {
  kInterleaved,  // eight copies side by side, so that runs of one value do not wait on their stores
  kDirect,       // one cell a value
};

// Beyond a few hundred cells neighbouring values seldom repeat, and a table
// eight times smaller stays in the first-level cache beside the sampler's.
// Eight copies came out a tenth faster than four at p 0.2. One copy at
// Bernoulli p 0.2: 1.12, 1.31.
inline constexpr int kInterleavedBelowCells = 1 << 8;
constexpr CounterLayout PlanCounterLayout(int largest, int count) {
  return largest < kInterleavedBelowCells && largest < count ? CounterLayout::kInterleaved
                                                             : CounterLayout::kDirect;
}

// About the threshold of p, for choosing among shapes.
constexpr std::uint32_t ThresholdNear(double p) {
  return static_cast<std::uint32_t>((1.0 - p) * 4294967296.0);
}

// Asked once a scan call (a sample or a stretch), never per draw.
constexpr ScanSteps PlanScanSteps(std::uint32_t threshold, ScanWords words) {
  const double fourFrom = words == ScanWords::kNarrow ? kNarrowFourPerWordFromP : kFourPerWordFromP;
  const double denseFrom = words == ScanWords::kCompressed ? kCompressedScanFromP
                           : words == ScanWords::kNarrow   ? kNarrowDenseScanFromP
                                                           : kDenseScanFromP;
  if (threshold >= ThresholdNear(fourFrom)) return ScanSteps::kTwoPerWord;
  if (threshold >= ThresholdNear(denseFrom)) return ScanSteps::kFourPerWord;
  return ScanSteps::kDense;
}

// The plan of a run of `method` at p (kSmallestP <= p <= 1) on
// at most `threads` threads, on the active target. Consulted once per run,
// never per draw.
SamplingPlan PlanSampling(DunmereMethod method, double p, int threads);

// Whether `sampler` gives the values of `method` at p: every strategy that
// the plan could choose there, whatever it does choose.
bool SamplerServes(Sampler sampler, DunmereMethod method, double p);

const char* SamplerName(Sampler sampler);
const char* TestsPathName(TestsPath path);
const char* ScanStepsName(ScanSteps steps);
const char* StepCountName(StepCount count);
const char* CounterLayoutName(CounterLayout layout);
