#include "geometric/model/sample_run.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/run_control.h"
#include "common/run_watch.h"
#include "geometric/model/prepared_draw.h"
#include "geometric/model/sample.h"

namespace {
// Draws of one part of a sample: some milliseconds of work, so progress
// moves smoothly and a cancel takes effect at once.
constexpr double kPartDraws = 4194304.0;
}  // namespace

SampleRun GenerateSample(Sample& sample, DunmereMethod method, std::uint32_t& state, RunControl* control) {
  SampleRun run;
  const int count = static_cast<int>(sample.values.size());
  if (!SampleArgumentsValid(sample.count, sample.p) || count != sample.count) return run;
  if (control != nullptr) control->SetTotal(static_cast<std::uint64_t>(count));
  const PreparedDraw draw(method, sample.p);
  const bool trials = method == DunmereMethod::kBernoulli;
  // Bernoulli values take 1 / p draws each on average, and the inverse
  // search as many steps; an exponential value costs about one draw.
  const double perValue = method == DunmereMethod::kExp ? 1.0 : 1.0 / sample.p;
  const int part = static_cast<int>(std::clamp(kPartDraws / perValue, 1.0, 1048576.0));
  BernoulliScan scan{state, 0};
  // Watched, each part's values are counted for the window, if their table stays small.
  RunWatch* watch = WatchOf(control);
  const int cells = WatchedCells(sample.p);
  if (watch != nullptr && cells > 0) {
    watch->Prepare(static_cast<std::size_t>(cells), 1);
  } else {
    watch = nullptr;
  }
  for (int done = 0; done < count;) {
    if (StopRequested(control)) {
      run.complete = false;
      break;
    }
    const int n = std::min(part, count - done);
    int* out = sample.values.data() + done;
    if (trials) {
      draw.Scan(scan, n, std::numeric_limits<std::int64_t>::max(), out);
      for (int i = 0; i < n; ++i) run.draws += static_cast<std::uint64_t>(out[i]) + 1;
    } else {
      draw.Fill(scan.state, out, n);
      run.draws += static_cast<std::uint64_t>(n);
    }
    if (watch != nullptr) {
      double* sums = watch->Sums(0);
      bool inside = true;
      for (int i = 0; i < n && inside; ++i) {
        inside = out[i] < cells;
        if (inside) sums[out[i]] += 1.0;
      }
      // A Bernoulli run of failures longer than the table: the window stops
      // at the parts before it rather than show a wrong count.
      if (inside) {
        watch->Finish(0, static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(done) + n);
      } else {
        watch = nullptr;
      }
    }
    done += n;
    if (control != nullptr) control->AddDone(static_cast<std::uint64_t>(n));
  }
  state = scan.state;
  return run;
}
