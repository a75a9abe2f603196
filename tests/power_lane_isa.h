// Runs a test once under each lane instruction set, through the one switch,
// and says so when the processor lacks one and it goes unchecked.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/lanes_isa.h"

class EveryLaneIsa : public testing::TestWithParam<LaneIsa> {
 protected:
  void SetUp() override {
    if (!LaneIsaAvailable(GetParam()))
      GTEST_SKIP() << LaneIsaName(GetParam()) << " is not available on this processor: not checked";
    SetLaneIsa(GetParam());
  }
  void TearDown() override { SetLaneIsa(BestLaneIsa()); }
  std::string Isa() const { return std::string(LaneIsaName(GetParam())); }
};

inline std::string LaneIsaTestName(const testing::TestParamInfo<LaneIsa>& info) {
  switch (info.param) {
    case LaneIsa::kPortable:
      return "Portable";
    case LaneIsa::kAvx2:
      return "Avx2";
    case LaneIsa::kAvx512:
      return "Avx512";
  }
  return "Unknown";
}

#define INSTANTIATE_EVERY_LANE_ISA(suite) \
  INSTANTIATE_TEST_SUITE_P(               \
      Isa, suite, testing::Values(LaneIsa::kPortable, LaneIsa::kAvx2, LaneIsa::kAvx512), LaneIsaTestName)
