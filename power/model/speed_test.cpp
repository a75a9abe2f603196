#include "power/model/speed_test.h"

#include <algorithm>
#include <memory>

#include "common/clock.h"
#include "common/run_control.h"
#include "common/run_watch.h"
#include "power/model/generator.h"

double g_speedSink = 0.0;

void SpeedTest(BarSeries& series, int draws, int method, int step, std::uint32_t& state,
               RunControl* control) {
  series.SetCount(kSpeedPoints);
  for (int i = 0; i < kSpeedPoints; ++i) {
    if (StopRequested(control)) return;
    const int n = (i + 1) * step;
    // Made in another file, so the timed loop cannot see the concrete type and keeps its virtual call.
    std::unique_ptr<Generator> generator = MakeGenerator(method, n);
    const long t0 = ClockMs();
    for (int d = 0; d < draws; ++d) g_speedSink = g_speedSink + generator->Draw(state);
    const long t1 = ClockMs();
    series.height[i] = static_cast<double>(t1 - t0) / 1000.0;
    series.right[i] = n;
    series.left[i] = series.right[i];
    generator.reset();
    if (RunWatch* watch = WatchOf(control)) {
      // The run's timings go one after another, so the count done is this one's place.
      const std::uint64_t unit = control->Done();
      if (unit < watch->Cells()) {
        watch->Sums(0)[unit] = series.height[i];
        watch->Finish(0, unit, unit + 1);
      }
    }
    if (control != nullptr) control->AddDone(1);
  }
}

std::uint64_t SpeedTestDraws(int draws, int method, int step) {
  std::uint64_t total = 0;
  // A negative count becomes 0 before the unsigned cast, matching the timed loop, which then makes
  // no draws.
  for (int i = 0; i < kSpeedPoints; ++i)
    total += UniformsOf(method, (i + 1) * step, static_cast<std::uint64_t>(std::max(draws, 0)));
  return total;
}
