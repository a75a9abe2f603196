#include "geometric/model/sample.h"

#include <cmath>

#include "common/uniform.h"
#include "geometric/model/draw.h"

bool SampleArgumentsValid(int count, double p) { return count > 0 && p >= kSmallestP && p <= 1.0; }

Sample::Sample(int count, double p) {
  if (SampleArgumentsValid(count, p)) {
    this->count = count;
    this->p = p;
    values.assign(static_cast<std::size_t>(count), 0);
  }
}

bool Sample::Usable() const {
  return SampleArgumentsValid(count, p) && values.size() == static_cast<std::size_t>(count);
}

void Sample_Bernulli::Generate(std::uint32_t& state) {
  if (!Usable()) return;
  int* out = values.data();
  DrawBernoulli(state, p, count, [&out](int k) { *out++ = k; });
}

// Both logarithms for every value: the Time experiment shows the method's
// own cost, so ln(1 - p) is not hoisted here (the experiments' kernels do).
void Sample_Exp::Generate(std::uint32_t& state) {
  if (!Usable()) return;
  std::uint32_t s = state;
  int* out = values.data();
  for (int i = 0; i < count; ++i) {
    s = RandomState::Step(s);
    out[i] = static_cast<int>(std::floor(std::log(RandomState::Uniform(s)) / std::log(1.0 - p)));
  }
  state = s;
}

void Sample_InvF::Generate(std::uint32_t& state) {
  if (!Usable()) return;
  int* out = values.data();
  DrawInvF(state, p, count, [&out](int k) { *out++ = k; });
}

std::unique_ptr<Sample> MakeSample(DunmereMethod method, int count, double p) {
  if (method == DunmereMethod::kBernoulli) return std::make_unique<Sample_Bernulli>(count, p);
  if (method == DunmereMethod::kExp) return std::make_unique<Sample_Exp>(count, p);
  return std::make_unique<Sample_InvF>(count, p);
}

int WatchedCells(double p) {
  if (!(p >= kSmallestP && p <= 1.0)) return 0;
  // No value exceeds the one of the smallest uniform: ln(2^-32) / ln(1 - p).
  const double largest = p >= 1.0 ? 0.0 : std::log(RandomState::kScale) / std::log1p(-p);
  return largest < kMostWatchedCells ? static_cast<int>(largest) + 1 : 0;
}
