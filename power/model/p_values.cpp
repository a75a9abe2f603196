#include "power/model/p_values.h"

#include <algorithm>
#include <cstdint>

#include "common/distributions.h"
#include "common/run_control.h"

double GeneratorP_values::Draw() {
  cells->Count(*inner);
  const double t = cells->Statistic();
  return 1.0 - (1.0 - Chi2Tail(t, cells->mergedCount - 1));
}

StacksPV::StacksPV(int k, int N, double alpha) : StacksQ(k, 1, N), alpha(alpha), rejectRate(-1.0) {}

void StacksPV::Count(Generator& generator) {
  std::fill(counts.begin(), counts.begin() + mergedCount, 0);
  const bool perTest = dynamic_cast<GeneratorP_values*>(&generator) != nullptr;
  // A test is one draw here; other generators report in blocks of draws.
  const int block = perTest ? 1 : 4096;
  if (control_ != nullptr) control_->SetTotal(static_cast<std::uint64_t>(std::max(sampleSize, 0)));
  std::int64_t hits = 0;
  for (int done = 0; done < sampleSize;) {
    if (StopRequested(control_)) return;
    const int start = done;
    const int end = std::min(sampleSize, done + block);
    for (; done < end; ++done) {
      const double x = generator.Draw();
      if (x < alpha) ++hits;
      ++counts[cellMap[CellOf(x)]];
    }
    if (control_ != nullptr) control_->AddDone(static_cast<std::uint64_t>(end - start));
  }
  rejectRate = static_cast<double>(hits) / sampleSize;
}
