#include "geometric/model/timing.h"

#include "common/clock.h"
#include "common/run_control.h"
#include "geometric/model/sample.h"

double ArrayMax(const double* values, int count) {
  double result = 0.0;
  for (int i = 0; i < count; ++i) {
    if (values[i] > result) result = values[i];
  }
  return result;
}

namespace {

// The uniforms a generated sample took: one per value, and the failed
// trials too for Bernoulli.
std::uint64_t DrawsOf(int method, const Sample& sample) {
  std::uint64_t draws = sample.values.size();
  if (method == kMethodBernoulli)
    for (const int v : sample.values) draws += static_cast<std::uint64_t>(v);
  return draws;
}

double TimeOneSample(int method, int size, double p, MillisecondClock clock, std::uint64_t& draws) {
  const auto sampler = MakeSample(method, size, p);
  const long t0 = clock();
  sampler->Generate();
  const long t1 = clock();
  draws += DrawsOf(method, *sampler);
  return static_cast<double>(t1 - t0);
}

}  // namespace

void RunTimes(int size, double pFrom, double pTo, TimingResult& out, RunControl* control) {
  RunTimesOnClock(size, pFrom, pTo, out, ClockMs, control);
}

void RunTimesOnClock(int size, double pFrom, double pTo, TimingResult& out, MillisecondClock clock,
                     RunControl* control) {
  if (control != nullptr) control->SetTotal(kTimePoints);
  out.draws = 0;
  for (int i = 0; i < kTimePoints; ++i) {
    if (StopRequested(control)) return;
    const double p = TimePoint(pFrom, pTo, i);
    out.bernulli[i] = TimeOneSample(kMethodBernoulli, size, p, clock, out.draws);
    out.exp[i] = TimeOneSample(kMethodExp, size, p, clock, out.draws);
    out.invF[i] = TimeOneSample(kMethodInvF, size, p, clock, out.draws);
    if (control != nullptr) control->AddDone(1);
  }
  double largest = ArrayMax(out.bernulli, kTimePoints);
  const double e = ArrayMax(out.exp, kTimePoints);
  if (e > largest) largest = e;
  const double f = ArrayMax(out.invF, kTimePoints);
  if (f > largest) largest = f;
  out.timeMax = static_cast<int>(largest);
  // Every time 0 (or below one tick): nothing to scale by; store zeros.
  const double s = out.timeMax == 0 ? 0.0 : 1.0 / out.timeMax;
  for (int i = 0; i < kTimePoints; ++i) {
    out.bernulli[i] *= s;
    out.exp[i] *= s;
    out.invF[i] *= s;
  }
}
