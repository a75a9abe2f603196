#include "geometric/model/sample_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"
#include "tests/sequence_support.h"

namespace {

// A large sample (10^6 Bernoulli values at p 0.001, 10^9 trials) moves the
// progress while it is drawn, and a cancel stops it part way: the random
// state then stands after the values drawn.
TEST(GenerateSample, ProgressMovesAndACancelStopsPartWay) {
  for (const int method : {0, 1}) {
    SCOPED_TRACE(method);
    const int size = method == 0 ? 1000000 : 10000000;
    // The slowest paths left: Bernoulli trials scanned just above the sparse
    // sampler's range, exponential values from the vector logarithm.
    const double p = method == 0 ? 0.001 : 0.00001;
    std::uint32_t state = 1u;
    RunControl control;
    const auto sample = MakeSample(MethodOfIndex(method), size, p);
    std::thread canceller([&] {
      while (control.Fraction() == 0.0) std::this_thread::yield();
      control.RequestCancel();
    });
    const SampleRun run = GenerateSample(*sample, MethodOfIndex(method), state, &control);
    canceller.join();
    EXPECT_FALSE(run.complete);
    EXPECT_LT(control.Fraction(), 1.0);
    // The sparse sampler may pass the period before the cancel arrives: the
    // state tells the draws only modulo the period.
    EXPECT_EQ(static_cast<std::int64_t>(run.draws % RandomState::kCycle),
              StepsBetween(1u, state, 2000000000));
  }
}

// The values and the state of Generate, on the state handed in: the
// process's own state is neither read nor written.
TEST(GenerateSample, SameValuesAndStateAsGenerate) {
  struct Row {
    const char* name;
    int method, size;
    double p;
  };
  const Row rows[] = {
      {"bernoulli", 0, 5000, 0.3}, {"bernoulli sparse", 0, 3000, 0.001},    {"exponential", 1, 3000000, 0.2},
      {"inverse", 2, 2000, 0.01},  {"inverse many parts", 2, 500, 0.00001}, {"bernoulli p one", 0, 77, 1.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_randomState = 7u;
    std::uint32_t plainState = 12345u;
    const auto plain = MakeSample(MethodOfIndex(r.method), r.size, r.p);
    plain->Generate(plainState);
    std::uint32_t state = 12345u;
    RunControl control;
    const auto sample = MakeSample(MethodOfIndex(r.method), r.size, r.p);
    const SampleRun run = GenerateSample(*sample, MethodOfIndex(r.method), state, &control);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(sample->values, plain->values);
    EXPECT_EQ(state, plainState);
    EXPECT_EQ(g_randomState, 7u);
    EXPECT_EQ(control.Fraction(), 1.0);
    std::uint64_t draws = 0;
    for (const int v : plain->values) draws += r.method == 0 ? static_cast<std::uint64_t>(v) + 1 : 1;
    EXPECT_EQ(run.draws, draws);
    EXPECT_EQ(state, RandomState::Advance(12345u, draws));
  }
}

}  // namespace
