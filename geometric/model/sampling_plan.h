// Every choice among the fast paths of a run, made in one place from the
// method, p and the threads a run may use. Each path gives the plain
// definition's numbers; the plan only says which is the faster.
#pragma once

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
  kFillThenCount,     // blocks on threads: values filled, then counted
  kCountAsRead,       // blocks on threads: a step table counts as it reads
  kSequentialStream,  // Bernoulli on one thread
  kCountedStream,     // Bernoulli: stretches' successes counted on all threads first
  kJoinedStream,      // Bernoulli: stretches scanned on any thread, joined in order
};

// How the hand-written lane scans step through Bernoulli trials; every shape
// gives the same numbers.
enum class ScanSteps {
  kTwoPerWord,   // wide steps, each 64-bit word's first 2 positions without a branch
  kFourPerWord,  // wide steps, 4 positions a word
  kDense,        // two blocks a step (AVX-512: each vector compresses its successes)
};

struct SamplingPlan {
  Sampler sampler;
  TestsPath tests;
  ScanSteps scan;  // where the sampler scans trials
};

// Bernoulli successes of one class are read from their places in the cycle
// when there are at most this many (p below about 0.001, 4 MB); denser ones
// are scanned, which is then cheap enough, and their places would take a
// short run longer to build than to scan.
inline constexpr std::uint64_t kMostCyclePositions = std::uint64_t{1} << 20;

// About ln(2^32) / -ln(1 - p) exponential values; beyond some 2^16 (p below
// about 0.00034) the step table leaves the caches, and a logarithm in lanes
// is cheaper than a miss.
inline constexpr double kMostExpSteps = 65536.0;

// Below this p a sample's counts spread over more cells than the caches hold
// beside the step table, and counting as the steps are read makes the two
// streams of misses wait on each other (inverse, p 0.00001, size 100000,
// 15 threads: filling first 16.0 to 16.7 against 17.2 to 18.9 s of CPU; at
// 0.0001 and above counting as read is the faster).
inline constexpr double kCountAsReadFromP = 0.0001;

// Counting the Bernoulli stream first pays where a success comes every few
// draws: whole runs' CPU time against independent processes at 2, 4 and 15
// threads, p 0.2: 1.01, 1.16, 1.09 counted against 1.55, 1.73, 1.09 joined;
// p 0.05: 1.06, 1.14, 1.29 against 0.98, 1.35, 1.72; at p 0.03 and below the
// count, a tenth of a value's work or more, costs more than joining saves.
inline constexpr double kCountedStreamFromP = 0.04;

// The scan's shapes by p: how many positions a word reads without a branch
// grows with p, so that few words hold more; where a vector of sixteen draws
// holds a success every other time or more, a word is past its branch-free
// reading. Set by the scan benchmark's rows across p when the wide steps came;
// their figures were not kept, and BM_ScanBernoulli over p revisits them.
inline constexpr double kFourPerWordFromP = 0.012;
inline constexpr double kDenseScanFromP = 0.04;

// A sample of fewer values than this is counted by a lookup a value, never
// against the thresholds: their counters cost more to set up and sum than
// the lookups they save (whole P-levels runs on one thread, 1000 repeats of
// 10 values at p 0.5, exponential: AVX2 0.102 ms by thresholds against 0.056
// by lookups, AVX-512 0.084 against 0.056, SSE4 0.058 against 0.056; 60
// values: AVX2 0.116 against 0.100, AVX-512 0.122 against 0.101; 100 values:
// the thresholds 1% the faster).
inline constexpr int kThresholdsMinValues = 64;

// About the threshold of p, for choosing among shapes.
constexpr std::uint32_t ThresholdNear(double p) {
  return static_cast<std::uint32_t>((1.0 - p) * 4294967296.0);
}

// Asked once a scan call (a sample or a stretch), never per draw.
constexpr ScanSteps PlanScanSteps(std::uint32_t threshold) {
  if (threshold >= ThresholdNear(kFourPerWordFromP)) return ScanSteps::kTwoPerWord;
  if (threshold >= ThresholdNear(kDenseScanFromP)) return ScanSteps::kFourPerWord;
  return ScanSteps::kDense;
}

// The plan of a run of `method` at p (kSmallestP <= p <= 1) on
// at most `threads` threads. Consulted once per run, never per draw.
SamplingPlan PlanSampling(DunmereMethod method, double p, int threads);

const char* SamplerName(Sampler sampler);
const char* TestsPathName(TestsPath path);
const char* ScanStepsName(ScanSteps steps);
