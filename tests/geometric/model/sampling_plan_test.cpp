/*
 * Pins down which path the planner picks for given inputs, by comparing the printed names of its
 * choices with tables of rows close to each cut-off. PlanSampling chooses a sampler and a tests
 * path from method, p and thread count, and a PreparedDraw built from the same method and p must
 * agree with it. The smaller planners are then asked directly: how step tables are counted, how
 * counters are laid out and which shape the lane scan takes. No sample is drawn, so a moved
 * cut-off fails here even where the values drawn would stay the same.
 */
#include "geometric/model/sampling_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "geometric/model/methods.h"
#include "geometric/model/prepared_draw.h"
#include "geometric/model/sample.h"
#include "geometric/model/state_steps.h"

namespace {

// The expected choices are held as names, so a failure prints the path itself instead of an enum's
// number.
struct PlanCase {
  DunmereMethod method;
  double p;
  int threads;
  const char* sampler;
  const char* tests;
};

// Rows on each side of every cut-off, named as a failure prints them.
const PlanCase kPlanCases[] = {
    {DunmereMethod::kBernoulli, 1.0, 1, "AllZero", "SequentialStream"},
    {DunmereMethod::kBernoulli, 1.0, 4, "AllZero", "CountedStream"},
    {DunmereMethod::kBernoulli, 0.5, 4, "BernoulliScan", "CountedStream"},
    {DunmereMethod::kBernoulli, 0.04, 2, "BernoulliScan", "CountedStream"},
    {DunmereMethod::kBernoulli, 0.03, 2, "BernoulliScan", "JoinedStream"},
    {DunmereMethod::kBernoulli, 0.01, 1, "BernoulliScan", "SequentialStream"},
    {DunmereMethod::kBernoulli, 0.001, 15, "BernoulliScan", "JoinedStream"},
    {DunmereMethod::kBernoulli, 0.00097, 15, "CyclePositions", "JoinedStream"},
    {DunmereMethod::kBernoulli, kSmallestP, 1, "CyclePositions", "SequentialStream"},
    {DunmereMethod::kExp, 1.0, 4, "AllZero", "FillThenCount"},
    {DunmereMethod::kExp, 0.5, 1, "ExpSteps", "CountAsRead"},
    {DunmereMethod::kExp, 0.0004, 15, "ExpSteps", "CountAsRead"},
    {DunmereMethod::kExp, 0.0003, 15, "ExpLanes", "FillThenCount"},
    {DunmereMethod::kExp, kSmallestP, 2, "ExpLanes", "FillThenCount"},
    {DunmereMethod::kInvF, 0.5, 15, "InvFSteps", "CountAsRead"},
    {DunmereMethod::kInvF, 0.0001, 1, "InvFSteps", "CountAsRead"},
    {DunmereMethod::kInvF, 0.00009, 2, "InvFSteps", "CountAsRead"},
    {DunmereMethod::kInvF, kSmallestP, 15, "InvFSteps", "CountAsRead"},
};

// The thread count bears on the tests path: Bernoulli at p 1 is AllZero on 1 and on 4 threads, but
// goes from SequentialStream to CountedStream. With several threads, Bernoulli changes from
// CountedStream to JoinedStream between p 0.04 and 0.03.
TEST(PlanSampling, ChoosesEachPathOnItsSideOfTheCutOffs) {
  for (const PlanCase& c : kPlanCases) {
    const std::string row = "method " + std::to_string(IndexOf(c.method)) + " p " + std::to_string(c.p) +
                            " threads " + std::to_string(c.threads);
    const SamplingPlan plan = PlanSampling(c.method, c.p, c.threads);
    EXPECT_STREQ(SamplerName(plan.sampler), c.sampler) << row;
    EXPECT_STREQ(TestsPathName(plan.tests), c.tests) << row;
    // The prepared sampler builds what the plan chose.
    const PreparedDraw draw(c.method, c.p);
    // PreparedDraw is given no thread count, so its sampler has to follow from method and p alone.
    // If the two disagreed, a plan would name a path that the draw does not take.
    EXPECT_STREQ(SamplerName(draw.Reads()), c.sampler) << row;
    EXPECT_EQ(draw.ReadsSteps(), plan.sampler == Sampler::kExpSteps || plan.sampler == Sampler::kInvFSteps)
        << row;
    EXPECT_EQ(draw.ReadsCyclePositions(), plan.sampler == Sampler::kCyclePositions) << row;
  }
}

// The tables' own choices, asked of the plan as they are built, on each side
// of their cut-offs.
TEST(PlanSampling, StepTablesIndexAndCountByTheirShape) {
  // The log index is not simply on below some p: the inverse rows have it off at 0.2, on at 0.0001
  // and off again at 0.00002.
  const struct {
    DunmereMethod method;
    double p;
    bool log;
    const char* counted;  // on eight lanes or more
  } cases[] = {
      {DunmereMethod::kExp, 0.5, false, "Thresholds"},   {DunmereMethod::kExp, 0.13, false, "Thresholds"},
      {DunmereMethod::kExp, 0.1, false, "EachState"},    {DunmereMethod::kExp, 0.05, true, "EachState"},
      {DunmereMethod::kExp, 0.001, true, "EachState"},   {DunmereMethod::kInvF, 0.2, false, "Thresholds"},
      {DunmereMethod::kInvF, 0.0001, true, "EachState"}, {DunmereMethod::kInvF, 0.00002, false, "EachState"},
  };
  for (const auto& c : cases) {
    const std::string row = "method " + std::to_string(IndexOf(c.method)) + " p " + std::to_string(c.p);
    const PreparedDraw draw(c.method, c.p);
    // Steps() is read next, so a draw without step tables has to end the test here.
    ASSERT_TRUE(draw.ReadsSteps()) << row;
    EXPECT_EQ(draw.Steps()->UsesLog(), c.log) << row;
    // Thresholds needs three things at once: a suitable PastShare, eight lanes and at least
    // kThresholdsMinValues values. The calls below keep the share and take away one of the other
    // two, first with 4 lanes, then with one value fewer, and each falls back to EachState.
    EXPECT_STREQ(StepCountName(PlanStepCount(draw.Steps()->PastShare(), 8, kThresholdsMinValues)), c.counted)
        << row;
    EXPECT_STREQ(StepCountName(PlanStepCount(draw.Steps()->PastShare(), 4, kThresholdsMinValues)),
                 "EachState")
        << row;
    // A short sample looks each state up.
    EXPECT_STREQ(StepCountName(PlanStepCount(draw.Steps()->PastShare(), 8, kThresholdsMinValues - 1)),
                 "EachState")
        << row;
  }
}

// The largest value decides between 255 and 256, but the count matters too: a largest value of 40
// over only 40 values stays Direct, while a largest of 0 with one value is Interleaved.
TEST(PlanSampling, CountersInterleaveSmallTables) {
  const struct {
    int largest;
    int count;
    const char* layout;
  } cases[] = {
      {0, 1, "Interleaved"}, {255, 10000, "Interleaved"}, {256, 10000, "Direct"}, {40, 40, "Direct"}};
  for (const auto& c : cases)
    EXPECT_STREQ(CounterLayoutName(PlanCounterLayout(c.largest, c.count)), c.layout)
        << c.largest << " " << c.count;
}

// The lane scan's shapes on each side of their cut-offs, for each way a
// target reads its words.
TEST(PlanSampling, ScanStepsByP) {
  // Rows stand 0.0001 to either side of a cut-off, such as 0.0119 and 0.0121 around 0.012. The
  // cut-offs belong to the kind of words: FourPerWord gives way to Dense near 0.038 for
  // kCompressed, 0.055 for kWide and 0.12 for kNarrow.
  const struct {
    ScanWords words;
    double p;
    const char* steps;
  } cases[] = {
      {ScanWords::kCompressed, 0.001, "TwoPerWord"},
      {ScanWords::kCompressed, 0.0119, "TwoPerWord"},
      {ScanWords::kCompressed, 0.0121, "FourPerWord"},
      {ScanWords::kCompressed, 0.0379, "FourPerWord"},
      {ScanWords::kCompressed, 0.0381, "Dense"},
      {ScanWords::kCompressed, 0.5, "Dense"},
      {ScanWords::kWide, 0.0119, "TwoPerWord"},
      {ScanWords::kWide, 0.0121, "FourPerWord"},
      {ScanWords::kWide, 0.0549, "FourPerWord"},
      {ScanWords::kWide, 0.0551, "Dense"},
      {ScanWords::kNarrow, 0.0299, "TwoPerWord"},
      {ScanWords::kNarrow, 0.0301, "FourPerWord"},
      {ScanWords::kNarrow, 0.1199, "FourPerWord"},
      {ScanWords::kNarrow, 0.1201, "Dense"},
      {ScanWords::kNarrow, 0.9, "Dense"},
  };
  for (const auto& c : cases) {
    // The planner compares thresholds, not probabilities, so p is converted first.
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(c.p));
    EXPECT_STREQ(ScanStepsName(PlanScanSteps(threshold, c.words)), c.steps)
        << c.p << " words " << static_cast<int>(c.words);
  }
  // A run's plan names the shape of the target it runs on.
  for (const double p : {0.005, 0.02, 0.045, 0.08, 0.3}) {
    // These p tell the targets apart whichever one the test runs on: 0.02 is TwoPerWord only for
    // kNarrow, 0.045 is Dense only for kCompressed, and 0.08 is FourPerWord only for kNarrow.
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    EXPECT_EQ(PlanSampling(DunmereMethod::kBernoulli, p, 1).scan, PlanScanSteps(threshold, ActiveScanWords()))
        << p;
  }
}

}  // namespace
