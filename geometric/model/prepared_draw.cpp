#include "geometric/model/prepared_draw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/model/cycle_positions.h"
#include "geometric/model/draw.h"
#include "geometric/model/exp_lanes.h"
#include "geometric/model/sample.h"
#include "geometric/model/state_steps.h"
#include "geometric/model/table_counter.h"

namespace {

constexpr std::uint64_t kStates = std::uint64_t{1} << 32;

// The first state whose uniform is at least x, near x / scale.
std::uint64_t FirstStateReaching(double x) {
  const double guess = std::ceil(x / RandomState::kScale);
  std::uint64_t s = guess <= 1.0                            ? 1
                    : guess >= static_cast<double>(kStates) ? kStates
                                                            : static_cast<std::uint64_t>(guess);
  while (s > 1 && RandomState::Uniform(static_cast<std::uint32_t>(s - 1)) >= x) --s;
  while (s < kStates && RandomState::Uniform(static_cast<std::uint32_t>(s)) < x) ++s;
  return s;
}

// floor(ln u / ln(1 - p)) falls as the state grows. ln is increasing, and
// the uniforms of neighbouring states lie 2^-32 apart, so ln of neighbours
// differs by more than 2^-33, far above any error of the library's ln (a
// few units in 2^-48 here): the computed ln is increasing too, and dividing
// by a negative constant and flooring keep the order.
StateSteps ExpSteps(double p) {
  const double logQ = std::log(1.0 - p);
  const auto f = [logQ](std::uint32_t s) {
    return static_cast<int>(std::floor(std::log(RandomState::Uniform(s)) / logQ));
  };
  // The value drops below `level` about where ln u passes level * ln(1 - p).
  const auto guess = [logQ](std::uint64_t, int level) -> std::uint64_t {
    if (level <= 0) return kStates;
    const double x = std::exp(static_cast<double>(level) * logQ) / RandomState::kScale;
    return x >= static_cast<double>(kStates) ? kStates : x <= 1.0 ? 1 : static_cast<std::uint64_t>(x);
  };
  return StepsOf(f, guess);
}

// The search stops at the first cum > u, or where the sum stops growing;
// only the sums some uniform reaches matter.
StateSteps InvFSteps(double p) {
  const double q = 1.0 - p;
  const double top = RandomState::Uniform(0xFFFFFFFFu);
  std::vector<double> cum{p};
  double term = p;
  while (cum.back() <= top) {
    term = term * q;
    const double next = cum.back() + term;
    if (next == cum.back()) break;
    cum.push_back(next);
  }
  // Value = the number of sums at most u, or the last index when u passes them all.
  const int last = static_cast<int>(cum.size()) - 1;
  std::vector<std::uint32_t> breaks;
  std::vector<int> levels{0};
  for (std::size_t k = 0; k < cum.size(); ++k) {
    const std::uint64_t s = FirstStateReaching(cum[k]);
    if (s >= kStates) break;
    const int level = std::min(static_cast<int>(k) + 1, last);
    if (!breaks.empty() && breaks.back() == s) {
      levels.back() = level;
    } else {
      breaks.push_back(static_cast<std::uint32_t>(s));
      levels.push_back(level);
    }
  }
  return StateSteps(std::move(breaks), std::move(levels));
}

}  // namespace

// Places are built on the first scan of a class: a run's draws stay in the class it starts in.
struct PreparedDraw::Positions {
  std::uint32_t threshold;
  std::once_flag built[2];
  std::unique_ptr<CyclePositions> places[2];  // class 1, class 3
  std::atomic<const CyclePositions*> ready[2] = {nullptr, nullptr};

  const CyclePositions& Of(std::uint32_t state) {
    const std::size_t c = RandomState::ClassOf(state) == 1u ? 0 : 1;
    if (const CyclePositions* p = ready[c].load(std::memory_order_acquire)) return *p;
    std::call_once(built[c], [&] {
      places[c] = std::make_unique<CyclePositions>(threshold, c == 0 ? 1u : 3u);
      ready[c].store(places[c].get(), std::memory_order_release);
    });
    return *places[c];
  }
};

PreparedDraw::PreparedDraw(DunmereMethod method, double p)
    : PreparedDraw(method, p, PlanSampling(method, p, 1).sampler) {}

PreparedDraw::PreparedDraw(DunmereMethod method, double p, Sampler sampler)
    : method_(method), p_(p), sampler_(sampler) {
  if (!SamplerServes(sampler, method, p))
    throw std::invalid_argument(std::string("no ") + SamplerName(sampler) + " sampler for this method and p");
  switch (sampler_) {
    case Sampler::kAllZero:
    case Sampler::kExpLanes:
      break;
    case Sampler::kBernoulliScan:
      threshold_ = static_cast<std::uint32_t>(BernoulliThreshold(p));
      break;
    case Sampler::kCyclePositions:
      threshold_ = static_cast<std::uint32_t>(BernoulliThreshold(p));
      positions_ = std::make_shared<Positions>();
      positions_->threshold = threshold_;
      break;
    case Sampler::kExpSteps:
      steps_ = std::make_shared<const StateSteps>(ExpSteps(p));
      break;
    case Sampler::kInvFSteps:
      steps_ = std::make_shared<const StateSteps>(InvFSteps(p));
      break;
  }
}

PreparedDraw::~PreparedDraw() = default;
PreparedDraw::PreparedDraw(const PreparedDraw&) = default;
PreparedDraw& PreparedDraw::operator=(const PreparedDraw&) = default;

void PreparedDraw::Fill(std::uint32_t& state, int* out, int count) const {
  if (count <= 0) return;
  if (p_ >= 1.0) {
    std::fill(out, out + count, 0);
    state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
    return;
  }
  if (steps_ != nullptr) {
    FillSteps(*steps_, state, out, count);
    return;
  }
  if (sampler_ == Sampler::kExpLanes) {
    FillExpLanes(p_, state, out, count);
    return;
  }
  BernoulliScan scan{state, 0};
  Scan(scan, count, std::numeric_limits<std::int64_t>::max(), out);
  state = scan.state;
}

void PreparedDraw::Tally(std::uint32_t& state, int count, TableCounter& table) const {
  if (count <= 0) return;
  table.Counted(count, CountSteps(*steps_, state, count, table.Cells(steps_->Most())));
}

int PreparedDraw::Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const {
  if (positions_ != nullptr && (scan.state & 1u) != 0) {
    return positions_->Of(scan.state).Scan(scan, maxValues, maxBlocks, out);
  }
  return ScanBernoulli(scan, threshold_, maxValues, maxBlocks, out);
}

std::int64_t PreparedDraw::Count(std::uint32_t state, std::int64_t blocks) const {
  return CountBernoulli(state, threshold_, blocks);
}

std::int64_t PreparedDraw::MostValues(std::int64_t maxBlocks) const {
  if (maxBlocks <= 0) return 0;
  constexpr std::int64_t kMostBlocks = std::int64_t{1} << 40;
  const std::int64_t blocks = std::min(maxBlocks, kMostBlocks);
  const std::int64_t draws = 32 * blocks;
  if (positions_ == nullptr) return draws;
  const auto perCycle =
      static_cast<std::int64_t>(std::max(SuccessCount(threshold_, 1u), SuccessCount(threshold_, 3u)));
  const std::int64_t cycles = draws / static_cast<std::int64_t>(kCycleLength) + 1;
  return std::min(draws, perCycle * cycles);
}

std::size_t PreparedDraw::Bytes() const {
  if (steps_ != nullptr) return steps_->Bytes();
  if (positions_ != nullptr) {
    return static_cast<std::size_t>(std::max(SuccessCount(threshold_, 1u), SuccessCount(threshold_, 3u))) *
           sizeof(std::uint32_t);
  }
  return 0;
}
