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

void Sample_Bernulli::Generate() {
  if (!Usable()) return;
  std::uint32_t state = g_randomState;
  int* out = values.data();
  DrawBernoulli(state, p, count, [&out](int k) { *out++ = k; });
  g_randomState = state;
}

// Both logarithms for every value: the Time experiment shows the method's
// own cost, so ln(1 - p) is not hoisted here (the experiments' kernels do).
void Sample_Exp::Generate() {
  if (!Usable()) return;
  std::uint32_t s = g_randomState;
  int* out = values.data();
  for (int i = 0; i < count; ++i) {
    s = StepState(s);
    out[i] = static_cast<int>(std::floor(std::log(UniformOf(s)) / std::log(1.0 - p)));
  }
  g_randomState = s;
}

void Sample_InvF::Generate() {
  if (!Usable()) return;
  std::uint32_t state = g_randomState;
  int* out = values.data();
  DrawInvF(state, p, count, [&out](int k) { *out++ = k; });
  g_randomState = state;
}

std::unique_ptr<Sample> MakeSample(int method, int count, double p) {
  if (method == kMethodBernoulli) return std::make_unique<Sample_Bernulli>(count, p);
  if (method == kMethodExp) return std::make_unique<Sample_Exp>(count, p);
  return std::make_unique<Sample_InvF>(count, p);
}
