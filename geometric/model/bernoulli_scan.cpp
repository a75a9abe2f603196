#include "geometric/model/bernoulli_scan.h"

#include <immintrin.h>

#include <algorithm>

#include "common/uniform.h"

namespace {

constexpr int kBlock = 32;

constexpr LaneJumps<kBlock> kJump;
constexpr std::uint32_t kBlockJump = JumpMultiplier(kBlock);

// Reads the values off one block's success mask (bit i: draw i + 1 of the
// block succeeded). Returns true when the last wanted value was written; the
// scan then stands right after that success. `room` is how many values `out`
// holds.
inline bool TakeMask(std::uint32_t mask, std::uint32_t base, BernoulliScan& scan, int& written, int maxValues,
                     std::int64_t room, int* out) {
  if (mask == 0) {
    scan.failures += kBlock;
    return false;
  }
  const int hits = __builtin_popcount(mask);
  if (written + hits < maxValues && written + kBlock <= room) {
    // Values four at a time without a branch per success; the writes past
    // the last success are overwritten later or never read.
    int* o = out + written;
    std::int64_t previous = -1 - scan.failures;  // where the last success was
    std::uint32_t m = mask;
    int j = 0;
    do {
      for (int u = 0; u < 4; ++u) {
        const int b = m != 0 ? __builtin_ctz(m) : kBlock;
        o[j + u] = static_cast<int>(b - previous - 1);
        previous = b;
        m &= m - 1;
      }
      j += 4;
    } while (j < hits);
    written += hits;
    scan.failures = __builtin_clz(mask);
    return false;
  }
  int pos = -1;
  std::int64_t f = scan.failures;
  do {
    const int b = __builtin_ctz(mask);
    out[written++] = static_cast<int>(f + (b - pos - 1));
    f = 0;
    pos = b;
    if (written == maxValues) {
      scan.state = base * kJump.m[b];
      scan.failures = 0;
      return true;
    }
    mask &= mask - 1;
  } while (mask != 0);
  scan.failures = (kBlock - 1) - pos;
  return false;
}

int ScanPortable(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                 int* out, std::int64_t room) {
  std::uint32_t lane[kBlock];
  std::uint32_t base = scan.state;
  for (int i = 0; i < kBlock; ++i) lane[i] = base * kJump.m[i];
  int written = 0;
  for (std::int64_t block = 0; block < maxBlocks; ++block) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= static_cast<std::uint32_t>(lane[i] >= threshold) << i;
    if (TakeMask(mask, base, scan, written, maxValues, room, out)) return written;
    base *= kBlockJump;
    for (int i = 0; i < kBlock; ++i) lane[i] *= kBlockJump;
  }
  scan.state = base;
  return written;
}

__attribute__((target("avx2,popcnt,bmi"))) inline std::uint32_t SuccessMask(__m256i lane, __m256i threshold) {
  // lane >= threshold, unsigned: the larger of the two is the lane itself.
  const __m256i hit = _mm256_cmpeq_epi32(_mm256_max_epu32(lane, threshold), lane);
  return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
}

__attribute__((target("avx2,popcnt,bmi"))) int ScanAvx2(BernoulliScan& scan, std::uint32_t threshold,
                                                        int maxValues, std::int64_t maxBlocks, int* out,
                                                        std::int64_t room) {
  std::uint32_t base = scan.state;
  const __m256i start = _mm256_set1_epi32(static_cast<int>(base));
  const auto* jump = reinterpret_cast<const __m256i*>(kJump.m);
  __m256i v0 = _mm256_mullo_epi32(start, _mm256_loadu_si256(jump + 0));
  __m256i v1 = _mm256_mullo_epi32(start, _mm256_loadu_si256(jump + 1));
  __m256i v2 = _mm256_mullo_epi32(start, _mm256_loadu_si256(jump + 2));
  __m256i v3 = _mm256_mullo_epi32(start, _mm256_loadu_si256(jump + 3));
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kBlockJump));
  const __m256i t = _mm256_set1_epi32(static_cast<int>(threshold));
  int written = 0;
  for (std::int64_t block = 0; block < maxBlocks; ++block) {
    const std::uint32_t mask = SuccessMask(v0, t) | (SuccessMask(v1, t) << 8) | (SuccessMask(v2, t) << 16) |
                               (SuccessMask(v3, t) << 24);
    if (TakeMask(mask, base, scan, written, maxValues, room, out)) return written;
    base *= kBlockJump;
    v0 = _mm256_mullo_epi32(v0, step);
    v1 = _mm256_mullo_epi32(v1, step);
    v2 = _mm256_mullo_epi32(v2, step);
    v3 = _mm256_mullo_epi32(v3, step);
  }
  scan.state = base;
  return written;
}

}  // namespace

std::uint64_t BernoulliThreshold(double p) {
  // The uniform of a state grows with the state (an exact conversion times a
  // positive constant), so the successes are the states from a threshold up.
  const double q = 1.0 - p;
  std::uint64_t lo = 0;
  std::uint64_t hi = std::uint64_t{1} << 32;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (UniformOf(static_cast<std::uint32_t>(mid)) < q) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int ScanBernoulli(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                  int* out, Lanes lanes) {
  if (maxValues <= 0 || maxBlocks <= 0) return 0;
  const std::int64_t room =
      maxBlocks < (std::int64_t{1} << 40) ? std::min<std::int64_t>(maxValues, kBlock * maxBlocks) : maxValues;
  if (lanes == Lanes::kAvx2 && BestLanes() == Lanes::kAvx2) {
    return ScanAvx2(scan, threshold, maxValues, maxBlocks, out, room);
  }
  return ScanPortable(scan, threshold, maxValues, maxBlocks, out, room);
}
