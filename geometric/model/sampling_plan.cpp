/*
 * Chooses, from the method, p and the thread count, how values are read and how repeated tests
 * consume them. PlanSampling first settles the sampler through PlanSampler, then picks the tests'
 * path from that sampler, so the order matters. SamplerServes answers the wider question of
 * whether a sampler could be used at all, and the remaining functions turn the choices into
 * printable names.
 */
#include "geometric/model/sampling_plan.h"

#include <algorithm>
#include <cmath>

#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/cycle_positions.h"
#include "geometric/model/methods.h"

namespace {

// p = 1 is settled first: every value is then 0, and ln(1 - p) further down would be infinite. A
// method that is neither Bernoulli nor exponential gets the inverse steps.
Sampler PlanSampler(DunmereMethod method, double p) {
  if (p >= 1.0) return Sampler::kAllZero;
  if (method == DunmereMethod::kBernoulli) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    // The two calls cover both classes a state may fall in, since p alone does not tell which one
    // a run will use. Positions are chosen only if the poorer class has a success to find and the
    // richer one stays within the size limit.
    const std::uint64_t fewest = std::min(SuccessCount(threshold, 1u), SuccessCount(threshold, 3u));
    const std::uint64_t most = std::max(SuccessCount(threshold, 1u), SuccessCount(threshold, 3u));
    return fewest > 0 && most <= kMostCyclePositions ? Sampler::kCyclePositions : Sampler::kBernoulliScan;
  }
  if (method == DunmereMethod::kExp) {
    // The left side is the largest value the smallest uniform can give, which bounds the steps:
    // for p = 0.5 it is 32 ln 2 / ln 2 = 32.
    return std::log(RandomState::kScale) / std::log(1.0 - p) <= kMostExpSteps ? Sampler::kExpSteps
                                                                              : Sampler::kExpLanes;
  }
  return Sampler::kInvFSteps;
}

}  // namespace

SamplingPlan PlanSampling(DunmereMethod method, double p, int threads) {
  SamplingPlan plan{PlanSampler(method, p), TestsPath::kFillThenCount, ScanSteps::kDense};
  // At p = 1 no scan is planned and the dense default stays.
  if (method == DunmereMethod::kBernoulli && p < 1.0)
    plan.scan = PlanScanSteps(static_cast<std::uint32_t>(BernoulliThreshold(p)), ActiveScanWords());
  if (method == DunmereMethod::kBernoulli) {
    if (threads <= 1) {
      // A single worker takes the samples in sequence, whatever the sampler or p.
      plan.tests = TestsPath::kSequentialStream;
    } else if (plan.sampler != Sampler::kCyclePositions && p >= kCountedStreamFromP) {
      plan.tests = TestsPath::kCountedStream;
    } else {
      plan.tests = TestsPath::kJoinedStream;
    }
  } else if (plan.sampler == Sampler::kExpSteps || plan.sampler == Sampler::kInvFSteps) {
    // Step tables can tally values while reading them; the exponential lanes and the all-zero
    // sampler keep filling first and counting after.
    plan.tests = TestsPath::kCountAsRead;
  }
  return plan;
}

// Looser than PlanSampler: the limits on positions and exponential steps are not applied, so a
// sampler the plan would pass over can still be accepted. At p = 1 only kAllZero serves, and below
// it kAllZero never does.
bool SamplerServes(Sampler sampler, DunmereMethod method, double p) {
  if (p >= 1.0) return sampler == Sampler::kAllZero;
  switch (sampler) {
    case Sampler::kAllZero:
      return false;
    case Sampler::kBernoulliScan:
      return method == DunmereMethod::kBernoulli;
    case Sampler::kCyclePositions: {
      if (method != DunmereMethod::kBernoulli) return false;
      const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
      // Both classes need a success, as the starting state is not known here.
      return SuccessCount(threshold, 1u) > 0 && SuccessCount(threshold, 3u) > 0;
    }
    case Sampler::kExpSteps:
    case Sampler::kExpLanes:
      return method == DunmereMethod::kExp;
    case Sampler::kInvFSteps:
      return method == DunmereMethod::kInvF;
  }
  // Reached only by a value that no case names.
  return false;
}

const char* SamplerName(Sampler sampler) {
  switch (sampler) {
    case Sampler::kAllZero:
      return "AllZero";
    case Sampler::kBernoulliScan:
      return "BernoulliScan";
    case Sampler::kCyclePositions:
      return "CyclePositions";
    case Sampler::kExpSteps:
      return "ExpSteps";
    case Sampler::kExpLanes:
      return "ExpLanes";
    case Sampler::kInvFSteps:
      return "InvFSteps";
  }
  return "?";
}

const char* TestsPathName(TestsPath path) {
  switch (path) {
    case TestsPath::kFillThenCount:
      return "FillThenCount";
    case TestsPath::kCountAsRead:
      return "CountAsRead";
    case TestsPath::kSequentialStream:
      return "SequentialStream";
    case TestsPath::kCountedStream:
      return "CountedStream";
    case TestsPath::kJoinedStream:
      return "JoinedStream";
  }
  return "?";
}

const char* ScanStepsName(ScanSteps steps) {
  switch (steps) {
    case ScanSteps::kTwoPerWord:
      return "TwoPerWord";
    case ScanSteps::kFourPerWord:
      return "FourPerWord";
    case ScanSteps::kDense:
      return "Dense";
  }
  return "?";
}

const char* StepCountName(StepCount count) {
  switch (count) {
    case StepCount::kThresholds:
      return "Thresholds";
    case StepCount::kEachState:
      return "EachState";
  }
  return "?";
}

const char* CounterLayoutName(CounterLayout layout) {
  switch (layout) {
    case CounterLayout::kInterleaved:
      return "Interleaved";
    case CounterLayout::kDirect:
      return "Direct";
  }
  return "?";
}
