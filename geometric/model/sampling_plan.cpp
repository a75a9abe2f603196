#include "geometric/model/sampling_plan.h"

#include <algorithm>
#include <cmath>

#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/cycle_positions.h"
#include "geometric/model/methods.h"

namespace {

Sampler PlanSampler(DunmereMethod method, double p) {
  if (p >= 1.0) return Sampler::kAllZero;
  if (method == DunmereMethod::kBernoulli) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    const std::uint64_t fewest = std::min(SuccessCount(threshold, 1u), SuccessCount(threshold, 3u));
    const std::uint64_t most = std::max(SuccessCount(threshold, 1u), SuccessCount(threshold, 3u));
    return fewest > 0 && most <= kMostCyclePositions ? Sampler::kCyclePositions : Sampler::kBernoulliScan;
  }
  if (method == DunmereMethod::kExp) {
    return std::log(RandomState::kScale) / std::log(1.0 - p) <= kMostExpSteps ? Sampler::kExpSteps
                                                                              : Sampler::kExpLanes;
  }
  return Sampler::kInvFSteps;
}

}  // namespace

SamplingPlan PlanSampling(DunmereMethod method, double p, int threads) {
  SamplingPlan plan{PlanSampler(method, p), TestsPath::kFillThenCount, ScanSteps::kDense};
  if (method == DunmereMethod::kBernoulli && p < 1.0)
    plan.scan = PlanScanSteps(static_cast<std::uint32_t>(BernoulliThreshold(p)), ActiveScanWords());
  if (method == DunmereMethod::kBernoulli) {
    if (threads <= 1) {
      plan.tests = TestsPath::kSequentialStream;
    } else if (plan.sampler != Sampler::kCyclePositions && p >= kCountedStreamFromP) {
      plan.tests = TestsPath::kCountedStream;
    } else {
      plan.tests = TestsPath::kJoinedStream;
    }
  } else if ((plan.sampler == Sampler::kExpSteps || plan.sampler == Sampler::kInvFSteps) &&
             p >= kCountAsReadFromP) {
    plan.tests = TestsPath::kCountAsRead;
  }
  return plan;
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
