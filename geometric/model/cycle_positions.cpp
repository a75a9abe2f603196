#include "geometric/model/cycle_positions.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "common/uniform.h"

namespace {

// Places are below 2^30: three passes of ten bits.
void SortPlaces(std::vector<std::uint32_t>& v) {
  std::vector<std::uint32_t> tmp(v.size());
  for (int shift = 0; shift < 30; shift += 10) {
    std::array<std::size_t, 1025> start{};
    for (const std::uint32_t x : v) ++start[((x >> shift) & 1023u) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const std::uint32_t x : v) tmp[start[(x >> shift) & 1023u]++] = x;
    v.swap(tmp);
  }
}

// The first state of a class (1 or 3) at or above `threshold`; 2^32 or more when none is.
std::uint64_t FirstOfClass(std::uint32_t threshold, std::uint32_t stateClass) {
  return std::uint64_t{threshold} + ((stateClass - threshold) & 3u);
}

std::atomic<std::uint64_t> g_tables{0};

// Where the last scan on this thread ended: a scan that goes on from there
// (the usual case) needs neither a logarithm nor a search. A short scan in
// blocks is then little more than a subtraction.
struct ScanEnd {
  std::uint64_t table = 0;  // 0: nothing cached
  std::uint32_t state = 0;
  std::uint32_t place = 0;
  std::size_t next = 0;  // the first place above `place`, or the count to wrap
  std::int64_t draws = -1;
  std::uint32_t jump = 1;  // RandomState::JumpMultiplier(draws)
};
thread_local ScanEnd t_end;

}  // namespace

std::uint64_t SuccessCount(std::uint32_t threshold, std::uint32_t stateClass) {
  const std::uint64_t first = FirstOfClass(threshold, stateClass);
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
  return first >= kEnd ? 0 : (kEnd - 1 - first) / 4 + 1;
}

CyclePositions::CyclePositions(std::uint32_t threshold, std::uint32_t stateClass)
    : id_(g_tables.fetch_add(1, std::memory_order_relaxed) + 1) {
  const std::uint64_t count = SuccessCount(threshold, stateClass);
  places_.resize(static_cast<std::size_t>(count));
  const auto first = static_cast<std::uint32_t>(FirstOfClass(threshold, stateClass));
  for (std::size_t i = 0; i < places_.size(); ++i)
    places_[i] = RandomState::Place(first + 4u * static_cast<std::uint32_t>(i));
  SortPlaces(places_);
}

int CyclePositions::Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const {
  if (maxValues <= 0 || maxBlocks <= 0) return 0;
  constexpr std::int64_t kBlockDraws = 32;
  const std::int64_t budget =
      maxBlocks < (std::int64_t{1} << 40) ? kBlockDraws * maxBlocks : std::int64_t{1} << 62;
  const std::uint32_t* places = places_.data();
  const std::size_t m = places_.size();
  ScanEnd& end = t_end;
  std::uint32_t here;
  std::size_t next;
  if (end.table == id_ && end.state == scan.state) {
    here = end.place;
    next = end.next;
  } else {
    here = RandomState::Place(scan.state);
    next = static_cast<std::size_t>(std::upper_bound(places, places + m, here) - places);
  }
  std::int64_t offset = 0;  // cycles passed
  std::int64_t at = here;
  std::int64_t used = 0;
  std::int64_t failures = scan.failures;
  int written = 0;
  while (written < maxValues) {
    if (next == m) {
      next = 0;
      offset += static_cast<std::int64_t>(kCycleLength);
    }
    const std::int64_t place = places[next] + offset;
    const std::int64_t gap = place - at;
    if (gap > budget - used) break;
    used += gap;
    out[written++] = static_cast<int>(failures + gap - 1);
    failures = 0;
    at = place;
    ++next;
  }
  if (written < maxValues) {
    failures += budget - used;
    used = budget;
  }
  if (used != end.draws) {
    end.draws = used;
    end.jump = RandomState::JumpMultiplier(static_cast<std::uint64_t>(used));
  }
  scan.state *= end.jump;
  scan.failures = failures;
  // `next` is the first place after the end, unless it lies in a cycle the
  // scan has not reached: then the next scan starts by wrapping round.
  const std::int64_t endPlace = static_cast<std::int64_t>(here) + used;
  const std::int64_t cycles = endPlace / static_cast<std::int64_t>(kCycleLength);
  end.table = id_;
  end.state = scan.state;
  end.place = static_cast<std::uint32_t>(endPlace - cycles * static_cast<std::int64_t>(kCycleLength));
  end.next = offset > cycles * static_cast<std::int64_t>(kCycleLength) ? m : next;
  return written;
}
