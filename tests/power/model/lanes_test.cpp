// The lane kernels and the state thresholds against plain loops, under every
// lane instruction set the processor has.
#include "power/model/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "power/model/count_kernels.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "power/model/state_cells.h"
#include "tests/lane_isa_cases.h"

namespace {

class CountAboveTest : public OnEveryLaneIsa {};
class MaxLanesTest : public OnEveryLaneIsa {};

// Draws around each target's vector and four of them (a variate's offsets
// side by side: 4, 8, 16; 16, 32, 64) and counts around each group (6, 24,
// 48, 128) and chunk (768).
TEST_P(MaxLanesTest, LargestStateOfEachVariate) {
  const LaneIsa isa = GetParam();
  const int draws[] = {0, 1, 2, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1000};
  const int counts[] = {0, 1, 5, 6, 7, 23, 24, 25, 31, 32, 33, 47, 48, 49, 127, 128, 129, 200, 767, 768, 769};
  for (int d : draws) {
    const MaxLanes lanes(d);
    for (int n : counts) {
      if (d >= 100 && n > 200) continue;
      const std::string where =
          "draws " + std::to_string(d) + " count " + std::to_string(n) + " " + std::string(LaneIsaName(isa));
      g_randomState = 2463534243u;
      std::vector<std::uint32_t> expected(n);
      for (int v = 0; v < n; ++v) {
        std::uint32_t best = 0;
        for (int i = 0; i < std::max(d, 1); ++i) {
          NextUniform();
          best = std::max(best, g_randomState);
        }
        expected[v] = best;
      }
      std::vector<std::uint32_t> out(n);
      EXPECT_EQ(lanes.Run(2463534243u, n, out.data()), g_randomState) << where;
      EXPECT_EQ(out, expected) << where;
    }
  }
}

// A state whose largest draw is the very last one, and one whose largest is the
// first: the masks of a variate's last offsets must keep the one and drop
// nothing of the other.
TEST_P(MaxLanesTest, LargestDrawAtEitherEnd) {
  const LaneIsa isa = GetParam();
  for (int d : {17, 40, 64, 65, 127, 130}) {
    const MaxLanes lanes(d);
    // Search a start whose variate has its maximum at draw d (the last).
    for (int wanted : {0, d - 1}) {
      std::uint32_t start = 1u;
      for (;; start += 2u) {
        std::uint32_t s = start;
        std::uint32_t best = 0;
        int at = 0;
        for (int i = 0; i < d; ++i) {
          s = RandomState::Step(s);
          if (s > best) {
            best = s;
            at = i;
          }
        }
        if (at == wanted) {
          std::uint32_t out = 0;
          lanes.Run(start, 1, &out);
          EXPECT_EQ(out, best) << "draws " << d << " max at " << wanted << " "
                               << std::string(LaneIsaName(isa));
          break;
        }
      }
    }
  }
}

// Cells from given thresholds: the number of edges at or below the state.
struct EdgeRule {
  std::vector<std::uint32_t> edges;
  int operator()(std::uint32_t s) const {
    return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), s) - edges.begin());
  }
};

constexpr std::uint32_t kBucket = 1u << StateThresholds::kShift;

TEST(StateThresholds, AreTheStatesWhereTheRuleSteps) {
  // Uneven cells: one narrower than a range of the check, one starting on a
  // range's first state, one ending on a range's last, one of a single state.
  const EdgeRule rule{{1u << 28, 1u << 30, (1u << 30) + 5u, 3000000000u, 3000000001u, 3000 * kBucket - 1u,
                       4000000000u, 4294967290u, 4294967295u}};
  StateThresholds t;
  ASSERT_TRUE(t.Build(rule));
  EXPECT_EQ(t.base(), 0);
  ASSERT_EQ(t.count(), static_cast<int>(rule.edges.size()));
  for (int j = 0; j < t.count(); ++j) {
    EXPECT_EQ(t.thresholds()[j], rule.edges[j]) << j;
    for (std::uint32_t s : {rule.edges[j] - 1u, rule.edges[j], rule.edges[j] + 1u})
      EXPECT_EQ(t.CellOf(s), rule(s)) << s;
  }
  for (std::uint32_t b = 0; b < (1u << StateThresholds::kBits); ++b) {
    const std::uint32_t first = b * kBucket;
    ASSERT_EQ(t.CellOf(first), rule(first)) << first;
    ASSERT_EQ(t.CellOf(first + (kBucket - 1u)), rule(first + (kBucket - 1u))) << first;
  }
}

TEST(StateThresholds, RuleFromAHigherCellAndSkippingOne) {
  // Starts at cell 3; cell 5 is reached by no state.
  const std::uint32_t step = 2000000000u;
  auto rule = [&](std::uint32_t s) { return s < 7u ? 3 : s < step ? 4 : 6; };
  StateThresholds t;
  ASSERT_TRUE(t.Build(rule));
  EXPECT_EQ(t.base(), 3);
  ASSERT_EQ(t.count(), 3);
  EXPECT_EQ(t.thresholds()[0], 7u);
  EXPECT_EQ(t.thresholds()[1], step);
  EXPECT_EQ(t.thresholds()[2], step);
  for (std::uint32_t s : {0u, 6u, 7u, 8u, step - 1u, step, step + 1u, ~0u})
    EXPECT_EQ(t.CellOf(s), rule(s)) << s;
}

struct RefusedRule {
  const char* name;
  int (*rule)(std::uint32_t);
};

TEST(StateThresholds, RefuseARuleNotSeenToRise) {
  const RefusedRule rows[] = {
      // Each range of the check is constant, but one range lies below the one before it.
      {"falls between ranges",
       [](std::uint32_t s) {
         return (s >> StateThresholds::kShift) == 100u ? 5 : (s >> StateThresholds::kShift) > 100u ? 3 : 0;
       }},
      {"falls inside a range", [](std::uint32_t s) { return s < 2000000000u ? 1 : 0; }},
      {"falls on the last state", [](std::uint32_t s) { return s == ~0u  ? 0
                                                               : s >= 5u ? 2
                                                                         : 1; }},
      {"more cells than kept", [](std::uint32_t s) { return static_cast<int>(s >> 25); }},
      {"one cell more than kept",
       [](std::uint32_t s) {
         return s >= 4000000000u ? StateThresholds::kMaxCells : static_cast<int>(s >> 26);
       }},
      {"below cell 0", [](std::uint32_t s) { return s < 100u ? -1 : 0; }},
  };
  for (const RefusedRule& r : rows) {
    StateThresholds t;
    EXPECT_FALSE(t.Build(r.rule)) << r.name;
    EXPECT_FALSE(t.usable()) << r.name;
  }
}

struct RuleRow {
  const char* name;
  int method;  // 0 maximum, 1 inverse
  bool equalWidth;
  int k, nEmp, nTh, N;
};

const RuleRow kRules[] = {
    {"max H defaults merged", 0, true, 10, 5, 5, 100},
    {"max Q 50 cells", 0, false, 50, 1, 1, 10000},
    {"max Q n 100", 0, false, 10, 100, 100, 10000},
    {"max H n 3 merged", 0, true, 20, 3, 3, 30},
    {"inverse H n 5", 1, true, 10, 5, 5, 10000},
    {"inverse Q n 5", 1, false, 10, 5, 5, 10000},
    {"inverse Q n 10000", 1, false, 50, 10000, 10000, 10000},
    {"inverse H against n 2", 1, true, 50, 7, 2, 1000},
};

// Thresholds of the real cell rules give the rule's cell at each threshold
// and its neighbours, at both ends of every range, and along the sequence.
TEST(StateThresholds, AgreeWithTheCellRules) {
  for (const RuleRow& r : kRules) {
    std::unique_ptr<Stacks> cells =
        MakeStacks(r.equalWidth ? kChoppingEqualWidth : kChoppingQuantile, r.k, r.nTh, r.N);
    cells->Merge();
    std::unique_ptr<Generator> g = MakeGenerator(r.method, r.nEmp);
    const bool known =
        kernel::WithStateRule(*cells, *g, [&](const MaxLanes&, const auto& rule, bool byThresholds) {
          ASSERT_TRUE(byThresholds) << r.name;
          StateThresholds t;
          ASSERT_TRUE(t.Build(rule)) << r.name;
          EXPECT_EQ(t.base() + t.count(), cells->mergedCount - 1) << r.name;
          for (int j = 0; j < t.count(); ++j) {
            const std::uint32_t e = t.thresholds()[j];
            for (std::uint32_t s : {e - 1u, e, e + 1u})
              ASSERT_EQ(t.CellOf(s), rule(s)) << r.name << " state " << s;
          }
          for (std::uint32_t b = 0; b < (1u << StateThresholds::kBits); ++b) {
            for (std::uint32_t s : {b * kBucket, b * kBucket + (kBucket - 1u)})
              ASSERT_EQ(t.CellOf(s), rule(s)) << r.name << " state " << s;
          }
          std::uint32_t s = 1u;
          for (int i = 0; i < 100000; ++i) {
            s = RandomState::Step(s);
            ASSERT_EQ(t.CellOf(s), rule(s)) << r.name << " state " << s;
          }
        });
    EXPECT_TRUE(known) << r.name;
  }
}

// Cells that name no rule of the kernels.
class PlainCells : public Stacks {
 public:
  PlainCells() : Stacks(4, 1, 10) { Build(); }
  int CellOf(double x) const override { return static_cast<int>(4 * x); }
  CountShape Shape() const override { return CountShape::kOther; }
  void FillProbabilities() override { probabilities.assign(4, 0.25); }
  void FillEdges() override { edges = {0.0, 0.25, 0.5, 0.75, 1.0}; }
};

// Every built-in generator over every built-in cell layout is counted by a
// kernel, alone and as the sample tests of P-Levels; cells of no known rule,
// and a generator of tests inside a sample, are not.
TEST(CountDispatch, EveryBuiltInKindReachesItsKernel) {
  const auto ignore = [](auto&&...) {};
  PlainCells plain;
  for (int method : {kMethodMax, kMethodInverse}) {
    for (int chopping : {kChoppingEqualWidth, kChoppingQuantile}) {
      const std::string name = "method " + std::to_string(method) + " chopping " + std::to_string(chopping);
      std::unique_ptr<Stacks> cells = MakeStacks(chopping, 10, 3, 100);
      std::unique_ptr<Generator> g = MakeGenerator(method, 3);
      EXPECT_TRUE(kernel::WithStateRule(*cells, *g, ignore)) << name;
      GeneratorP_values tests(g.get(), cells.get());
      EXPECT_TRUE(kernel::WithTestsRule(tests, ignore)) << name;
      EXPECT_FALSE(kernel::WithStateRule(*cells, tests, ignore)) << name;
      EXPECT_FALSE(kernel::WithStateRule(plain, *g, ignore)) << name;
      GeneratorP_values plainTests(g.get(), &plain);
      EXPECT_FALSE(kernel::WithTestsRule(plainTests, ignore)) << name;
      EXPECT_FALSE(kernel::WithTestsRule(*g, ignore)) << name;
    }
  }
}

// The state thresholds of the inverse method need u^(1/n) to rise from each
// state to the next; the steps are many units in the last place even for n = 10000.
TEST(StateThresholds, InverseVariatesRiseWithTheState) {
  const std::uint32_t starts[] = {1u, 1u << 20, 1u << 31, 4294967295u - 200000u};
  for (int n : {1, 2, 5, 777, 10000}) {
    const double power = 1.0 / n;
    for (std::uint32_t first : starts) {
      double previous = std::pow(RandomState::Uniform(first), power);
      for (std::uint32_t s = first + 1; s - first <= 200000u; ++s) {
        const double x = std::pow(RandomState::Uniform(s), power);
        ASSERT_GT(x, previous) << "n " << n << " state " << s;
        previous = x;
      }
    }
  }
}

// Every block of thresholds (1 to 8 at a time and their remainders) and every
// tail of states (0 to 15 past whole vectors), with states on each threshold
// and on its neighbours.
TEST_P(CountAboveTest, CountsTheStatesAtOrAboveEachThreshold) {
  const LaneIsa isa = GetParam();
  std::vector<std::uint32_t> thresholds;
  std::uint32_t s = 12345u;
  for (int j = 0; j < 49; ++j) {
    s = RandomState::Step(s);
    thresholds.push_back(s);
  }
  thresholds.push_back(1u);
  thresholds.push_back(~0u);
  thresholds.push_back(0x80000000u);  // exact in its high half
  thresholds.push_back(0x00010000u);  // exact, high half 1
  thresholds.push_back(0x7FFFFFFFu);
  thresholds.push_back(0x40000000u);  // exact, no other threshold in its high halves
  std::sort(thresholds.begin(), thresholds.end());
  std::vector<std::uint32_t> states;
  for (std::uint32_t t : thresholds) {
    states.push_back(t - 1u);
    states.push_back(t);
    states.push_back(t + 1u);
  }
  // States that share a threshold's high half, below and above it.
  for (std::uint32_t t : thresholds) {
    states.push_back(t & 0xFFFF0000u);
    states.push_back(t | 0xFFFFu);
  }
  states.push_back(0u);
  states.push_back(~0u);
  // Whole vectors that share no inexact threshold's high half, on an exact
  // threshold and just below it: the high halves alone must tell them apart.
  for (int i = 0; i < 40; ++i) {
    states.push_back(0x3FFFFFFFu);
    states.push_back(0x40000000u);
  }
  // And long runs of states that share none, counted by their high halves alone.
  for (int i = 0; i < 2000; ++i) {
    s = RandomState::Step(s);
    states.push_back(s);
  }
  for (int tc : {0, 1, 2, 5, 6, 7, 8, 9, 12, 13, 16, 17, 25, 49, static_cast<int>(thresholds.size())}) {
    for (int n : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 100, static_cast<int>(states.size())}) {
      for (int from : {0, 3}) {
        if (from + n > static_cast<int>(states.size())) continue;
        for (bool halves : {true, false}) {
          std::vector<std::int32_t> above(thresholds.size(), 5);
          StateThresholds t;
          t.Set(0, thresholds.data(), tc);
          ASSERT_TRUE(t.halves().usable) << tc;
          if (!halves) t.DropHalves();
          kernel::CountAbove(states.data() + from, n, t, above.data());
          for (int j = 0; j < static_cast<int>(thresholds.size()); ++j) {
            std::int32_t expected = 5;
            if (j < tc)
              for (int v = from; v < from + n; ++v) expected += states[v] >= thresholds[j] ? 1 : 0;
            ASSERT_EQ(above[j], expected)
                << "thresholds " << tc << " states " << n << " from " << from << " j " << j
                << (halves ? " by high halves " : " in full ") << std::string(LaneIsaName(isa));
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

std::vector<std::int32_t> PlainAbove(const std::vector<std::uint32_t>& states,
                                     const std::vector<std::uint32_t>& t) {
  std::vector<std::int32_t> above(t.size(), 0);
  for (std::size_t j = 0; j < t.size(); ++j)
    for (std::uint32_t s : states) above[j] += s >= t[j] ? 1 : 0;
  return above;
}

// States on each threshold and one either side, spread so that every lane of
// a vector of 32 meets each of them, then plain states.
std::vector<std::uint32_t> StatesAround(const std::vector<std::uint32_t>& t,
                                        const std::vector<std::uint32_t>& more) {
  std::vector<std::uint32_t> s;
  for (int lane = 0; lane < 33; ++lane) {
    for (std::size_t j = 0; j < t.size(); ++j) {
      const std::uint32_t d = static_cast<std::uint32_t>(lane % 3) - 1u;  // -1, 0, +1
      s.push_back(t[(j + static_cast<std::size_t>(lane)) % t.size()] + d);
    }
  }
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

}  // namespace

// Thresholds all in the top of the range take keys finer than the high
// halves, from a floor one key below the first: states at the floor and on the
// edges of its key, thresholds on the first state of a key (exact) and beside
// it, and two sharing one key.
TEST_P(CountAboveTest, KeysFromAFloorWhereEveryThresholdLiesHigh) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> thresholds;
  };
  const std::uint32_t top = 0xF8000000u;  // the first threshold: 2^27 below the top, keys of 2^11
  const Case cases[] = {
      {"one", {top + 5u}},
      {"first exact", {top, top + 0x800u, top + 0x1000u, top + 0x1001u, 0xFFFFFFFFu}},
      {"shared keys", {top + 1u, top + 2u, top + 0x7FFu, top + 0x801u, 0xFFFFF800u, 0xFFFFFFFEu}},
      {"many", {}},
  };
  std::vector<std::uint32_t> many;
  std::uint32_t s = 99u;
  for (int j = 0; j < 25; ++j) {
    s = RandomState::Step(s);
    many.push_back(top + (s >> 5));
  }
  std::sort(many.begin(), many.end());
  for (const Case& c : cases) {
    const std::vector<std::uint32_t>& t = c.thresholds.empty() ? many : c.thresholds;
    StateThresholds st;
    st.Set(0, t.data(), static_cast<int>(t.size()));
    ASSERT_TRUE(st.halves().usable) << c.name;
    ASSERT_LT(st.halves().shift, 16) << c.name;
    const std::uint32_t floor = st.halves().floorKey << st.halves().shift;
    const std::uint32_t key = 1u << st.halves().shift;
    std::vector<std::uint32_t> edges = {
        0u, floor - 1u, floor, floor + 1u, floor + key - 1u, floor + key, floor + 2u * key - 1u, 0xFFFFFFFFu};
    // Whole vectors below the first threshold and on each key edge.
    for (std::uint32_t e : {floor, floor + key - 1u, floor + key})
      for (int i = 0; i < 64; ++i) edges.push_back(e);
    for (int i = 0; i < 3000; ++i) {
      s = RandomState::Step(s);
      edges.push_back(top + (s >> 5));
    }
    const std::vector<std::uint32_t> states = StatesAround(t, edges);
    for (int n : {0, 1, 31, 32, 33, 64, 95, static_cast<int>(states.size())}) {
      const std::vector<std::uint32_t> part(states.begin(), states.begin() + n);
      std::vector<std::int32_t> above(t.size(), 0);
      kernel::CountAbove(part.data(), n, st, above.data());
      ASSERT_EQ(above, PlainAbove(part, t)) << c.name << " states " << n;
    }
  }
}

// Variates of one draw, drawn where they are counted (the AVX-512 kernel; the
// others decline): counts around the vector of 32, thresholds on drawn states
// and beside them, more thresholds than one pass takes.
TEST_P(CountAboveTest, OneDrawVariatesDrawnWhereTheyAreCounted) {
  const LaneIsa isa = GetParam();
  for (int tc : {1, 5, 12, 13, 25}) {
    for (int n : {0, 1, 31, 32, 33, 63, 64, 65, 1000}) {
      const std::uint32_t start = 2463534243u;
      std::vector<std::uint32_t> states(static_cast<std::size_t>(n));
      std::uint32_t x = start;
      for (std::uint32_t& v : states) v = x = RandomState::Step(x);
      // Thresholds on states that fall in different lanes, and one between.
      std::vector<std::uint32_t> t;
      std::uint32_t y = 777u;
      for (int j = 0; j < tc; ++j) {
        y = RandomState::Step(y);
        std::uint32_t v = n > 0 ? states[(static_cast<std::size_t>(j) * 7u) % states.size()] : y;
        if (j % 3 == 1) v += 1u;
        t.push_back(std::max(v, 1u));
      }
      std::sort(t.begin(), t.end());
      StateThresholds st;
      st.Set(0, t.data(), tc);
      std::vector<std::int32_t> above(t.size(), 0);
      std::uint32_t state = start;
      const bool drawn = kernel::CountDrawnAbove(state, n, st, above.data());
      const std::string where = "thresholds " + std::to_string(tc) + " count " + std::to_string(n) + " " +
                                std::string(LaneIsaName(isa));
      // Only AVX-512's word table lookup draws them.
      EXPECT_EQ(drawn, isa == LaneIsa::kAvx512 || isa == LaneIsa::kAvx512Dl) << where;
      if (!drawn) {
        EXPECT_EQ(state, start) << where;
        continue;
      }
      EXPECT_EQ(state, x) << where;
      EXPECT_EQ(above, PlainAbove(states, t)) << where;
    }
  }
}

// The maxima of a group counted while the next one draws, in full and by
// keys: counts around the group of 128, draws just above the thresholds'
// number and far above it (keys from the high halves, and finer ones where all
// maxima lie high), thresholds on the largest states and beside them (groups
// counted in full for a shared key), away from every state, or on the first
// state of the high half above a maximum (exact, with that maximum on the key
// just below).
TEST_P(MaxLanesTest, CountsTheLargestStatesWhileDrawingTheNext) {
  const LaneIsa isa = GetParam();
  for (int d : {2, 6, 7, 100}) {
    const MaxLanes lanes(d);
    for (int n : {0, 127, 128, 129, 256, 300, 1000}) {
      for (int tc : {1, 4, 5, 6, 19}) {
        for (int place : {0, 1, 2}) {
          const std::uint32_t start = 2463534243u;
          std::vector<std::uint32_t> best(static_cast<std::size_t>(n));
          const std::uint32_t end = lanes.Run(start, n, best.data());
          std::vector<std::uint32_t> sorted = best;
          std::sort(sorted.begin(), sorted.end());
          std::vector<std::uint32_t> t;
          for (int j = 0; j < tc; ++j) {
            std::uint32_t v = 0x80000000u + static_cast<std::uint32_t>(j);
            if (n > 0 && place == 0) {
              v = best[(static_cast<std::size_t>(j) * 37u + 5u) % best.size()];
              if (j % 3 == 2) v -= 1u;
            } else if (n > 0 && place == 2) {
              v = (best[(static_cast<std::size_t>(j) * 37u + 5u) % best.size()] | 0xFFFFu) + 1u;
            } else if (n > 1) {
              // Midway between two neighbouring maxima.
              const std::size_t at = (static_cast<std::size_t>(j) * 37u + 5u) % (sorted.size() - 1);
              v = sorted[at] + (sorted[at + 1] - sorted[at]) / 2u;
            }
            t.push_back(std::max(v, 1u));
          }
          std::sort(t.begin(), t.end());
          StateThresholds st;
          st.Set(0, t.data(), tc);
          for (bool byKeys : {false, true}) {
            std::vector<std::int32_t> above(t.size(), 0);
            std::uint32_t state = start;
            const int done =
                lanes.RunAbove(state, n, t.data(), tc, above.data(), byKeys ? &st.halves() : nullptr);
            const std::string where = "draws " + std::to_string(d) + " count " + std::to_string(n) +
                                      " thresholds " + std::to_string(tc) + " place " +
                                      std::to_string(place) + (byKeys ? " keys " : " full ") +
                                      std::string(LaneIsaName(isa));
            ASSERT_EQ(done, lanes.CountsWhileDrawing() ? n / lanes.GroupSize() * lanes.GroupSize() : 0)
                << where;
            std::vector<std::uint32_t> rest(static_cast<std::size_t>(n - done));
            EXPECT_EQ(lanes.Run(state, n - done, rest.data()), end) << where;
            EXPECT_EQ(rest, std::vector<std::uint32_t>(best.begin() + done, best.end())) << where;
            EXPECT_EQ(above, PlainAbove(std::vector<std::uint32_t>(best.begin(), best.begin() + done), t))
                << where;
          }
        }
      }
    }
  }
}

INSTANTIATE_ON_EVERY_LANE_ISA(CountAboveTest);
INSTANTIATE_ON_EVERY_LANE_ISA(MaxLanesTest);
