/*
 * Times the generation of one sample by each of three methods at kTimePoints values of p, then
 * expresses the times as shares of the longest. RunTimesOnClock measures point by point and also
 * hands the raw nanoseconds to the run's watch, if there is one; TimesSoFar rebuilds a partial
 * result from such sums. Both finish with ScaleTimes, which overwrites the raw times and so must
 * come last.
 */
#include "geometric/model/timing.h"

#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/number_format.h"
#include "common/run_control.h"
#include "common/run_watch.h"
#include "geometric/model/sample.h"

// Starts from 0, so an empty array gives 0. A NaN fails the comparison and is passed over, which
// lets ScaleTimes work on the unfinished points of TimesSoFar.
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
std::uint64_t DrawsOf(DunmereMethod method, const Sample& sample) {
  // Bernoulli values 0, 2 and 1 make 3 + 3 = 6 draws; the other methods count 3.
  std::uint64_t draws = sample.values.size();
  if (method == DunmereMethod::kBernoulli)
    for (const int v : sample.values) draws += static_cast<std::uint64_t>(v);
  return draws;
}

double TimeOneSample(DunmereMethod method, int size, double p, NanosecondClock clock, std::uint32_t& state,
                     std::uint64_t& draws) {
  // Building the sampler and counting its draws stay outside the two clock readings, so that only
  // Generate is timed.
  const auto sampler = MakeSample(method, size, p);
  const std::int64_t t0 = clock();
  sampler->Generate(state);
  const std::int64_t t1 = clock();
  draws += DrawsOf(method, *sampler);
  return static_cast<double>(t1 - t0);
}

}  // namespace

void RunTimes(int size, double pFrom, double pTo, TimingResult& out, std::uint32_t& state,
              RunControl* control) {
  RunTimesOnClock(size, pFrom, pTo, out, ClockNs, state, control);
}

void RunTimesOnClock(int size, double pFrom, double pTo, TimingResult& out, NanosecondClock clock,
                     std::uint32_t& state, RunControl* control) {
  if (control != nullptr) control->SetTotal(kTimePoints);
  RunWatch* watch = WatchOf(control);
  if (watch != nullptr) watch->Prepare(3 * static_cast<std::size_t>(kTimePoints), 1);
  out.draws = 0;
  for (int i = 0; i < kTimePoints; ++i) {
    // A stop leaves the points done so far in raw nanoseconds, with timeMax not set, because
    // ScaleTimes is skipped.
    if (StopRequested(control)) return;
    const double p = TimePoint(pFrom, pTo, i);
    out.bernulli[i] = TimeOneSample(DunmereMethod::kBernoulli, size, p, clock, state, out.draws);
    out.exp[i] = TimeOneSample(DunmereMethod::kExp, size, p, clock, state, out.draws);
    out.invF[i] = TimeOneSample(DunmereMethod::kInvF, size, p, clock, state, out.draws);
    if (control != nullptr) control->AddDone(1);
    if (watch != nullptr) {
      // Three runs of kTimePoints sums, one per method, in the order TimesSoFar reads them back.
      double* sums = watch->Sums(0);
      sums[i] = out.bernulli[i];
      sums[kTimePoints + i] = out.exp[i];
      sums[2 * kTimePoints + i] = out.invF[i];
      watch->Finish(0, static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i) + 1);
    }
  }
  ScaleTimes(out);
}

void TimesSoFar(const std::vector<double>& sums, std::uint64_t points, TimingResult& out) {
  const double nan = std::nan("");
  for (int i = 0; i < kTimePoints; ++i) {
    const bool done =
        static_cast<std::uint64_t>(i) < points && sums.size() >= 3 * static_cast<std::size_t>(kTimePoints);
    out.bernulli[i] = done ? sums[static_cast<std::size_t>(i)] : nan;
    out.exp[i] = done ? sums[static_cast<std::size_t>(kTimePoints) + static_cast<std::size_t>(i)] : nan;
    out.invF[i] = done ? sums[2 * static_cast<std::size_t>(kTimePoints) + static_cast<std::size_t>(i)] : nan;
  }
  ScaleTimes(out);
}

void ScaleTimes(TimingResult& out) {
  double largest = ArrayMax(out.bernulli, kTimePoints);
  const double e = ArrayMax(out.exp, kTimePoints);
  if (e > largest) largest = e;
  const double f = ArrayMax(out.invF, kTimePoints);
  if (f > largest) largest = f;
  // Nanoseconds to milliseconds: 2500000 becomes 2.5. Set before the return below, so it is 0 when
  // every time is.
  out.timeMax = largest / 1e6;
  // Every time 0 (a clock too coarse for the sample): nothing to scale by;
  // store zeros. Dividing by the longest itself leaves it exactly 1.
  if (largest == 0.0) return;
  for (int i = 0; i < kTimePoints; ++i) {
    out.bernulli[i] /= largest;
    out.exp[i] /= largest;
    out.invF[i] /= largest;
  }
}

std::string TimeText(double milliseconds) {
  if (!std::isfinite(milliseconds) || milliseconds <= 0.0) return "0 ms";
  double value = milliseconds;
  const char* unit = "ms";
  if (value >= 1000.0) {
    value /= 1000.0;
    unit = "s";
  } else if (value < 0.01) {
    value *= 1000.0;
    unit = "\u00b5s";
  }
  // Rounding may carry into a fourth digit (999.96 ms reads 1000 ms); that
  // still says the time rightly.
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(value))), 0, 6);
  // Three significant digits: 12.34 has logarithm 1.09, so one decimal, giving 12.3.
  std::string text = FormatFixed(value, decimals);
  // Zeros are dropped only after a decimal point; otherwise 100 would shrink to 1.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text + " " + unit;
}
