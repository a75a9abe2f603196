#include "geometric/model/state_steps.h"

#include <bit>

namespace {

// Some 32 buckets per break keep the buckets with a break inside rare, up to
// 16 MB of buckets.
constexpr int kBucketsPerBreakBits = 5;
constexpr int kFewestBucketBits = 6;
constexpr int kMostBucketBits = 22;

}  // namespace

StateSteps::StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels)
    : breaks_(std::move(breaks)), levels_(std::move(levels)) {
  const int bits = std::clamp(static_cast<int>(std::bit_width(breaks_.size())) + kBucketsPerBreakBits,
                              kFewestBucketBits, kMostBucketBits);
  shift_ = 32 - bits;
  buckets_.assign(std::size_t{1} << bits, 0);
  const std::size_t n = breaks_.size();
  std::size_t j = 0;  // breaks at or below the bucket's first state
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    const std::uint64_t first = static_cast<std::uint64_t>(b) << shift_;
    const std::uint64_t last = first + (std::uint64_t{1} << shift_) - 1;
    while (j < n && breaks_[j] <= first) ++j;
    const bool inside = j < n && breaks_[j] <= last;
    buckets_[b] = inside ? ~static_cast<std::int32_t>(j) : levels_[j];
    if (inside) insideShare_ += 1.0;
  }
  insideShare_ /= static_cast<double>(buckets_.size());
}
