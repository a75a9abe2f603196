#include "geometric/model/sample.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/run_control.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "geometric/model/draw.h"
#include "geometric/model/prepared_draw.h"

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
    s = RandomState::Step(s);
    out[i] = static_cast<int>(std::floor(std::log(RandomState::Uniform(s)) / std::log(1.0 - p)));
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

namespace {
// Draws of one part of a sample: some milliseconds of work, so progress
// moves smoothly and a cancel takes effect at once.
constexpr double kPartDraws = 4194304.0;
}  // namespace

SampleRun GenerateSample(Sample& sample, DunmereMethod method, RunControl* control) {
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
  BernoulliScan scan{g_randomState, 0};
  std::uint32_t& state = scan.state;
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
      draw.Fill(state, out, n);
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
  g_randomState = state;
  return run;
}
