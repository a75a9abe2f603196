// The targets a test runs its kernels on: every one this processor has, each
// through the one switch in turn. A kernel's suite is parameterised by them,
// so a failure names its target:
//
//   class MaxLanesTest : public OnEveryLaneIsa {};
//   TEST_P(MaxLanesTest, RunsAsThePlainLoop) { ... }   // the switch is set
//   INSTANTIATE_ON_EVERY_LANE_ISA(MaxLanesTest);       // Lanes/MaxLanesTest.RunsAsThePlainLoop/AVX2
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/lanes_isa.h"

// Plainest first. Prints once per test program each target it leaves out.
inline const std::vector<LaneIsa>& LaneIsasToTest() {
  static const std::vector<LaneIsa> isas = [] {
    const std::vector<LaneIsa> all = AvailableLaneIsas();
#if defined(__x86_64__) || defined(__i386__)
    for (const LaneIsa isa :
         {LaneIsa::kPortable, LaneIsa::kSse4, LaneIsa::kAvx2, LaneIsa::kAvx512, LaneIsa::kAvx512Dl}) {
#elif defined(__aarch64__)
    for (const LaneIsa isa : {LaneIsa::kPortable, LaneIsa::kNeon}) {
#else
    for (const LaneIsa isa : {LaneIsa::kPortable}) {
#endif
      if (!LaneIsaAvailable(isa)) {
        std::printf("[ SKIPPED  ] %.*s lanes: this processor lacks them\n",
                    static_cast<int>(LaneIsaName(isa).size()), LaneIsaName(isa).data());
      }
    }
    return all;
  }();
  return isas;
}

// A test whose body runs with the switch on its parameter's target; the
// widest is put back after it.
class OnEveryLaneIsa : public ::testing::TestWithParam<LaneIsa> {
 protected:
  void SetUp() override { SetLaneIsa(GetParam()); }
  void TearDown() override { SetLaneIsa(BestLaneIsa()); }
};

// How GoogleTest prints a target (in the names ctest lists, among others).
inline void PrintTo(LaneIsa isa, std::ostream* os) { *os << LaneIsaName(isa); }

inline std::string LaneIsaParamName(const ::testing::TestParamInfo<LaneIsa>& info) {
  return LaneIsaIdentifier(info.param);
}

#define INSTANTIATE_ON_EVERY_LANE_ISA(Suite) \
  INSTANTIATE_TEST_SUITE_P(Lanes, Suite, ::testing::ValuesIn(LaneIsasToTest()), LaneIsaParamName)
