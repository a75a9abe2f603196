// The lane instruction sets a test runs its kernels on: every one this
// processor has, each set through the one switch in turn.
#pragma once

#include <cstdio>
#include <vector>

#include "common/lanes_isa.h"

// Portable first. Prints once per test program each set it must leave out.
inline const std::vector<LaneIsa>& LaneIsasToTest() {
  static const std::vector<LaneIsa> isas = [] {
    for (const LaneIsa isa : {LaneIsa::kPortable, LaneIsa::kAvx2, LaneIsa::kAvx512}) {
      if (!LaneIsaAvailable(isa)) {
        std::printf("[ SKIPPED  ] %.*s lanes: this processor lacks them\n",
                    static_cast<int>(LaneIsaName(isa).size()), LaneIsaName(isa).data());
      }
    }
    LaneIsa all[3];
    const int n = AvailableLaneIsas(all);
    return std::vector<LaneIsa>(all, all + n);
  }();
  return isas;
}
