#include "geometric/model/prepared_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/cycle_positions.h"
#include "geometric/model/draw.h"
#include "geometric/model/exp_lanes.h"
#include "geometric/model/sample.h"
#include "geometric/model/sampling_plan.h"
#include "geometric/model/state_steps.h"
#include "geometric/model/table_counter.h"
#include "tests/lane_isa_cases.h"

namespace {

// The state one draw before `state`.
std::uint32_t Before(std::uint32_t state) { return state * RandomState::kUnstep; }

// The state whose class starts at `first` (1 or 3), `back` draws before the cycle closes.
std::uint32_t NearCycleEnd(std::uint32_t first, std::uint64_t back) {
  return RandomState::Advance(first, kCycleLength - back);
}

std::vector<int> PlainDraw(DunmereMethod method, std::uint32_t& state, double p, int count) {
  std::vector<int> v;
  DrawValues(method, state, p, count, [&v](int k) { v.push_back(k); });
  return v;
}

const char* MethodName(DunmereMethod method) {
  return method == DunmereMethod::kBernoulli ? "bernoulli" : method == DunmereMethod::kExp ? "exp" : "invf";
}

struct FillCase {
  const char* name;
  double p;
  int count;
};

const FillCase kFills[] = {
    {"p one", 1.0, 300},          {"half", 0.5, 5000},          {"fifth", 0.2, 5000},
    {"one percent", 0.01, 3000},  {"per mille", 0.001, 1500},   {"1e-4", 0.0001, 400},
    {"smallest", kSmallestP, 60}, {"nearly one", 0.99999, 500}, {"no values", 0.3, 0},
    {"one value", 0.3, 1},
};

const std::uint32_t kStarts[] = {
    1u,
    3u,
    0xFFFFFFFFu,
    0xFFFFFFFDu,
    0x9E3779B9u,
    0x12345677u,
    NearCycleEnd(1u, 3),
    NearCycleEnd(3u, 1),
    NearCycleEnd(1u, 200000),
    NearCycleEnd(3u, 77777),
};

class PreparedDrawOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(PreparedDrawOnEachTarget);

TEST_P(PreparedDrawOnEachTarget, FillGivesThePlainValuesAndState) {
  for (const DunmereMethod method :
       {DunmereMethod::kBernoulli, DunmereMethod::kExp, DunmereMethod::kInvF, MethodOfIndex(7)}) {
    for (const FillCase& c : kFills) {
      const PreparedDraw prepared(method, c.p);
      for (const std::uint32_t start : kStarts) {
        const std::string name =
            std::string(MethodName(method)) + " " + c.name + " from " + std::to_string(start);
        std::uint32_t plainState = start;
        const std::vector<int> plain = PlainDraw(method, plainState, c.p, c.count);
        std::uint32_t state = start;
        std::vector<int> values(static_cast<std::size_t>(c.count) + 1, -7);
        prepared.Fill(state, values.data(), c.count);
        EXPECT_EQ(values.back(), -7) << name;  // nothing written past the count
        values.pop_back();
        EXPECT_EQ(values, plain) << name;
        EXPECT_EQ(state, plainState) << name;
      }
    }
  }
}

struct SamplerCase {
  Sampler sampler;
  DunmereMethod method;
  double p;
};

// Each sampler forced on each side of the cut-off the plan sets for it, so
// that a strategy the plan would not choose there still gives the plain values.
TEST_P(PreparedDrawOnEachTarget, EveryStrategyGivesThePlainValuesWhereItServes) {
  const SamplerCase cases[] = {
      {Sampler::kCyclePositions, DunmereMethod::kBernoulli, 0.0005},
      {Sampler::kCyclePositions, DunmereMethod::kBernoulli, 0.002},
      {Sampler::kBernoulliScan, DunmereMethod::kBernoulli, 0.0005},
      {Sampler::kExpLanes, DunmereMethod::kExp, 0.0003},
      {Sampler::kExpLanes, DunmereMethod::kExp, 0.2},
      {Sampler::kExpSteps, DunmereMethod::kExp, 0.0003},
      {Sampler::kExpSteps, DunmereMethod::kExp, 0.0001},
  };
  for (const auto& c : cases) {
    const PreparedDraw prepared(c.method, c.p, c.sampler);
    ASSERT_EQ(prepared.Reads(), c.sampler);
    for (const std::uint32_t start : {1u, 0xFFFFFFFDu, NearCycleEnd(3u, 77777)}) {
      const std::string name = std::string(SamplerName(c.sampler)) + " p " + std::to_string(c.p) + " from " +
                               std::to_string(start);
      std::uint32_t plainState = start;
      const int count = c.method == DunmereMethod::kBernoulli ? 300 : 3000;
      const std::vector<int> plain = PlainDraw(c.method, plainState, c.p, count);
      std::uint32_t state = start;
      std::vector<int> values(static_cast<std::size_t>(count));
      prepared.Fill(state, values.data(), count);
      EXPECT_EQ(values, plain) << name;
      EXPECT_EQ(state, plainState) << name;
    }
  }
}

TEST(PreparedDraw, RefusesASamplerThatDoesNotServeTheMethod) {
  const SamplerCase cases[] = {
      {Sampler::kExpLanes, DunmereMethod::kInvF, 0.2},
      {Sampler::kExpSteps, DunmereMethod::kBernoulli, 0.2},
      {Sampler::kInvFSteps, DunmereMethod::kExp, 0.2},
      {Sampler::kBernoulliScan, DunmereMethod::kExp, 0.2},
      {Sampler::kAllZero, DunmereMethod::kExp, 0.2},
      {Sampler::kBernoulliScan, DunmereMethod::kBernoulli, 1.0},
      {Sampler::kCyclePositions, DunmereMethod::kInvF, 0.001},
  };
  for (const auto& c : cases)
    EXPECT_THROW(PreparedDraw(c.method, c.p, c.sampler), std::invalid_argument) << SamplerName(c.sampler);
}

// The step tables against the plain expressions on a sweep of every bucket
// and the states around each bucket's ends, where a wrong bucket shows.
TEST(PreparedDraw, StepsMatchThePlainValueOfEveryState) {
  for (const DunmereMethod method : {DunmereMethod::kExp, DunmereMethod::kInvF}) {
    for (const double p : {0.5, 0.2, 0.01, 0.0001, kSmallestP}) {
      const PreparedDraw prepared(method, p);
      // The exponential method keeps its logarithms where the tables would leave the caches.
      if (method == DunmereMethod::kExp && p < 0.001) {
        EXPECT_STREQ(SamplerName(prepared.Reads()), "ExpLanes") << p;
        continue;
      }
      ASSERT_TRUE(prepared.ReadsSteps()) << SamplerName(prepared.Reads()) << " " << p;
      int wrong = 0;
      // An inverse search at small p takes some 1 / p steps: fewer states there.
      const std::uint64_t stride = method == DunmereMethod::kInvF && p < 0.001 ? 1048573 : 65521;
      for (std::uint64_t s = 1; s < (std::uint64_t{1} << 32) && wrong < 5; s += stride) {
        for (const std::uint64_t d : {std::uint64_t{0}, std::uint64_t{1}}) {
          const auto target = static_cast<std::uint32_t>(s + d);
          std::uint32_t a = Before(target);
          std::uint32_t b = a;
          int fast = 0;
          prepared.Fill(a, &fast, 1);
          const std::vector<int> plain = PlainDraw(method, b, p, 1);
          if (fast != plain[0]) ++wrong;
          EXPECT_EQ(fast, plain[0]) << MethodName(method) << " p " << p << " state " << target;
        }
      }
      for (std::uint64_t e = std::uint64_t{1} << 10; e < (std::uint64_t{1} << 32); e <<= 1) {
        for (const std::uint64_t t : {e - 1, e, e + 1}) {
          std::uint32_t a = Before(static_cast<std::uint32_t>(t));
          std::uint32_t b = a;
          int fast = 0;
          prepared.Fill(a, &fast, 1);
          EXPECT_EQ(fast, PlainDraw(method, b, p, 1)[0])
              << MethodName(method) << " p " << p << " state " << t;
        }
      }
    }
  }
}

class ExpLanesOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(ExpLanesOnEachTarget);

TEST_P(ExpLanesOnEachTarget, LogarithmWithinItsBound) {
  double worst = 0.0;
  for (std::uint64_t s = 1; s < (std::uint64_t{1} << 32); s += 104729) {
    const double u = RandomState::Uniform(static_cast<std::uint32_t>(s));
    worst = std::max(worst, std::fabs(LaneLog(u) - std::log(u)));
  }
  for (const double u : {RandomState::Uniform(1u), RandomState::Uniform(0xFFFFFFFFu), 0.5, 0.7071067811865476,
                         0.7071067811865475, 0.25})
    worst = std::max(worst, std::fabs(LaneLog(u) - std::log(u)));
  // The library's own error is far smaller than the bound's slack.
  EXPECT_LT(worst, kLaneLogError / 8) << LaneIsaName(GetParam());
}

// Right at the states where the plain value steps down, the quotient lies
// nearest a whole number: the lanes must hand those to the plain expression.
// With every lane logarithm moved by its whole error bound either way, the
// margin must still send each of them there, so a margin too small fails
// here. Each state is met in several lanes of the vectors.
TEST_P(ExpLanesOnEachTarget, ExactWhereTheValueStepsWithTheLogarithmMovedByItsBound) {
  for (const double p : {0.0001, kSmallestP, 0.3, 0.9}) {
    const double logQ = std::log(1.0 - p);
    const auto plain = [logQ](std::uint64_t s) {
      return static_cast<int>(
          std::floor(std::log(RandomState::Uniform(static_cast<std::uint32_t>(s))) / logQ));
    };
    const int top = plain(1);
    for (int k = 0; k < 1500; ++k) {
      // The first state whose value is at most `level`.
      const int level = static_cast<int>(static_cast<std::int64_t>(k) * top / 1500);
      std::uint64_t lo = 1, hi = std::uint64_t{1} << 32;
      if (plain(lo) <= level) continue;
      while (hi - lo > 1) {
        const std::uint64_t mid = (lo + hi) / 2;
        (plain(mid) <= level ? hi : lo) = mid;
      }
      for (const std::uint64_t s : {hi - 1, hi}) {
        if (s >= (std::uint64_t{1} << 32)) continue;
        for (const int lane : {0, 5, 13}) {
          std::uint32_t from = static_cast<std::uint32_t>(s);
          for (int j = 0; j <= lane; ++j) from = Before(from);
          std::uint32_t b = from;
          const std::vector<int> want = PlainDraw(DunmereMethod::kExp, b, p, 40);
          for (const double shift : {0.0, kLaneLogError, -kLaneLogError}) {
            std::uint32_t a = from;
            int fast[40];
            FillExpLanesShifted(p, a, fast, 40, shift);
            for (int i = 0; i < 40; ++i) {
              ASSERT_EQ(fast[i], want[i]) << LaneIsaName(GetParam()) << " p " << p << " state " << s
                                          << " lane " << lane << " shift " << shift << " value " << i;
            }
            ASSERT_EQ(a, b);
          }
        }
      }
    }
  }
}

// --- Step tables, against the values of the plain definitions derived here
// on their own: every break and its neighbours, and the first and last state
// of every bucket of the finest table (1024 states). ---

// The inverse search's value at a state: the number of sums F(0), F(1), ...
// at most u, the sums as the search forms them, up to where they stop growing.
class InvFByTable {
 public:
  explicit InvFByTable(double p) {
    const double q = 1.0 - p;
    double term = p;
    cum_.push_back(p);
    while (cum_.back() <= RandomState::Uniform(0xFFFFFFFFu)) {
      term = term * q;
      const double next = cum_.back() + term;
      if (next == cum_.back()) break;
      cum_.push_back(next);
    }
  }
  int operator()(std::uint32_t s) const {
    const auto k = std::upper_bound(cum_.begin(), cum_.end(), RandomState::Uniform(s)) - cum_.begin();
    return static_cast<int>(std::min<std::ptrdiff_t>(k, static_cast<std::ptrdiff_t>(cum_.size()) - 1));
  }
  const std::vector<double>& Sums() const { return cum_; }

 private:
  std::vector<double> cum_;
};

// The first state at or after `from` where a monotone value differs from its value at `from`.
template <typename F>
std::uint64_t NextChange(const F& f, std::uint64_t from) {
  const int level = f(static_cast<std::uint32_t>(from));
  std::uint64_t lo = from, hi = std::uint64_t{1} << 32;
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    (f(static_cast<std::uint32_t>(mid)) == level ? lo : hi) = mid;
  }
  return hi;
}

// The states to check of a table: each break, one below and one above, and
// the ends of every 1024 states (every bucket ends at one of them).
template <typename F>
std::vector<std::uint32_t> StatesToCheck(const F& f) {
  std::vector<std::uint32_t> states;
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
  for (std::uint64_t b = NextChange(f, 1); b < kEnd; b = NextChange(f, b)) {
    for (const std::uint64_t s : {b - 1, b, b + 1})
      if (s >= 1 && s < kEnd) states.push_back(static_cast<std::uint32_t>(s));
  }
  for (std::uint64_t first = 1024; first < kEnd; first += 1024) {
    states.push_back(static_cast<std::uint32_t>(first - 1));
    states.push_back(static_cast<std::uint32_t>(first));
  }
  states.push_back(1u);
  states.push_back(0xFFFFFFFFu);
  return states;
}

template <typename F>
void ExpectTableGives(const StateSteps& table, const F& plain, const std::string& name) {
  int wrong = 0;
  for (const std::uint32_t s : StatesToCheck(plain)) {
    const int want = plain(s);
    if (table(s) != want && ++wrong <= 5)
      ADD_FAILURE() << name << " state " << s << ": " << table(s) << " for " << want;
  }
  EXPECT_EQ(wrong, 0) << name;
}

struct TableCase {
  const char* name;
  DunmereMethod method;
  double p;
};

const TableCase kTables[] = {
    {"exp half", DunmereMethod::kExp, 0.5},           {"exp fifth", DunmereMethod::kExp, 0.2},
    {"exp one percent", DunmereMethod::kExp, 0.01},   {"exp per mille", DunmereMethod::kExp, 0.001},
    {"invf half", DunmereMethod::kInvF, 0.5},         {"invf fifth", DunmereMethod::kInvF, 0.2},
    {"invf one percent", DunmereMethod::kInvF, 0.01}, {"invf per mille", DunmereMethod::kInvF, 0.001},
    {"invf 1e-4", DunmereMethod::kInvF, 0.0001},      {"invf smallest", DunmereMethod::kInvF, kSmallestP},
};

TEST(StateSteps, EveryBreakAndBucketEndGivesThePlainValue) {
  for (const TableCase& c : kTables) {
    const PreparedDraw prepared(c.method, c.p);
    ASSERT_NE(prepared.Steps(), nullptr) << c.name;
    if (c.method == DunmereMethod::kExp) {
      const double logQ = std::log(1.0 - c.p);
      ExpectTableGives(
          *prepared.Steps(),
          [logQ](std::uint32_t s) {
            return static_cast<int>(std::floor(std::log(RandomState::Uniform(s)) / logQ));
          },
          c.name);
    } else {
      ExpectTableGives(*prepared.Steps(), InvFByTable(c.p), c.name);
    }
  }
}

// The sums' reading of the search is the search itself, at a spread of states
// and at the states where the sums are reached.
TEST(StateSteps, InverseSearchReadFromItsSums) {
  for (const double p : {0.5, 0.01, 0.0001}) {
    const InvFByTable byTable(p);
    std::vector<std::uint32_t> states;
    for (std::uint64_t s = 1; s < (std::uint64_t{1} << 32); s += 14000029)
      states.push_back(static_cast<std::uint32_t>(s));
    for (std::size_t k = 0; k < byTable.Sums().size(); k += byTable.Sums().size() / 50 + 1) {
      const std::uint64_t b = NextChange(
          byTable, 1 + static_cast<std::uint64_t>(byTable.Sums()[k] / RandomState::kScale * 0.999));
      if (b < (std::uint64_t{1} << 32))
        states.insert(states.end(), {static_cast<std::uint32_t>(b - 1), static_cast<std::uint32_t>(b)});
    }
    for (const std::uint32_t s : states) {
      std::uint32_t before = Before(s);
      EXPECT_EQ(byTable(s), PlainDraw(DunmereMethod::kInvF, before, p, 1)[0]) << p << " state " << s;
    }
  }
}

// A break on a bucket's first state leaves the bucket one level: no lookup
// there need step through the breaks.
TEST(StateSteps, BreaksOnBucketStartsNeedNoStepsInside) {
  // Any table has buckets of at most 2^26 states, so these start buckets.
  const StateSteps table({1u << 26, 2u << 26, 3u << 26}, {7, 5, 4, 1});
  EXPECT_EQ(table.InsideShare(), 0.0);
  EXPECT_EQ(table((1u << 26) - 1), 7);
  EXPECT_EQ(table(1u << 26), 5);
  EXPECT_EQ(table((3u << 26) - 1), 4);
  EXPECT_EQ(table(3u << 26), 1);
  const StateSteps inside({(1u << 26) + 1}, {2, 0});
  EXPECT_GT(inside.InsideShare(), 0.0);
  EXPECT_EQ(inside(1u << 26), 2);
  EXPECT_EQ(inside((1u << 26) + 1), 0);
}

// The log index's keys rise with t, and each key's first t is where its
// bucket starts: every t from First(key) below First(key + 1) has the key.
TEST(StateSteps, LogKeysStartWhereTheirBucketsDo) {
  using Log = StateSteps::LogReader;
  for (const int bits : {0, 3, 7, 14}) {
    EXPECT_EQ(Log::First(0, bits), 0u) << bits;
    EXPECT_EQ(Log::First(static_cast<std::uint32_t>(Log::Keys(bits)), bits), std::uint64_t{1} << 32) << bits;
    std::uint64_t before = 0;
    for (std::uint32_t key = 0; key < Log::Keys(bits); ++key) {
      const std::uint64_t first = Log::First(key, bits);
      const std::uint64_t end = Log::First(key + 1, bits);
      ASSERT_GE(first, before) << bits << " key " << key;
      before = first;
      if (end <= first) continue;
      ASSERT_EQ(Log::Key(static_cast<std::uint32_t>(first), bits), key) << bits;
      ASSERT_EQ(Log::Key(static_cast<std::uint32_t>(end - 1), bits), key) << bits;
      if (first > 0) {
        ASSERT_LT(Log::Key(static_cast<std::uint32_t>(first - 1), bits), key) << bits;
      }
    }
  }
}

// A table read through its log index, against the plain step function: one
// below, at and one above every break, both sides of every edge of the log
// buckets, states 0, 1 and 2^32 - 1.
template <typename F>
void ExpectLogGives(const StateSteps& table, const F& plain, const std::string& name) {
  ASSERT_TRUE(table.UsesLog()) << name;
  const StateSteps::LogReader log = table.ReadLog();
  std::vector<std::uint32_t> states = {0u, 1u, 2u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
  for (std::uint64_t b = NextChange(plain, 0); b < kEnd; b = NextChange(plain, b)) {
    for (const std::uint64_t s : {b - 1, b, b + 1})
      if (s < kEnd) states.push_back(static_cast<std::uint32_t>(s));
  }
  for (std::uint32_t key = 1; key < StateSteps::LogReader::Keys(log.bits); ++key) {
    const std::uint64_t first = StateSteps::LogReader::First(key, log.bits);
    // Edges of t, as states either way round.
    for (const std::uint64_t t : {first - 1, first})
      if (t < kEnd) states.push_back(static_cast<std::uint32_t>(t) ^ log.flip);
  }
  int wrong = 0;
  for (const std::uint32_t s : states) {
    if (log(s) != plain(s) && ++wrong <= 5)
      ADD_FAILURE() << name << " state " << s << ": " << log(s) << " for " << plain(s);
  }
  EXPECT_EQ(wrong, 0) << name;
}

// The level of state s of a table given by its breaks and levels.
struct StepsByBreaks {
  std::vector<std::uint32_t> breaks;
  std::vector<int> levels;
  int operator()(std::uint32_t s) const {
    return levels[static_cast<std::size_t>(std::upper_bound(breaks.begin(), breaks.end(), s) -
                                           breaks.begin())];
  }
  StateSteps Log() const { return StateSteps(breaks, levels, StateSteps::Index::kLog); }
};

// The smallest and the largest of the first 4000 draws from the counting
// tests' first start: a bucket that steps there is drawn, among draws whose
// keys lie all above it, or all below.
std::uint32_t DrawnExtreme(bool largest) {
  std::uint32_t s = 0x9E3779B9u;
  std::uint32_t low = 0xFFFFFFFFu;
  std::uint32_t high = 0;
  for (int d = 0; d < 4000; ++d) {
    s = RandomState::Step(s);
    low = std::min(low, s);
    high = std::max(high, s);
  }
  return largest ? high : low;
}

// Small tables built to stress the log index, falling and rising: two
// breaks in one bucket, breaks on the first states of buckets, a level
// that no state has (a step of two), breaks at the ends of the states.
std::vector<std::pair<std::string, StepsByBreaks>> StressTables() {
  std::vector<std::pair<std::string, StepsByBreaks>> tables = {
      {"two breaks in a bucket", {{0x90000001u, 0x90000002u}, {3, 2, 1}}},
      {"two breaks low", {{0x01000001u, 0x01000003u}, {3, 2, 1}}},
      {"breaks on bucket starts", {{1u << 24, 1u << 31, 3u << 30}, {3, 2, 1, 0}}},
      {"a step of two", {{0x90000005u}, {5, 3}}},
      {"breaks at the ends", {{1u, 0xFFFFFFFFu}, {2, 1, 0}}},
      {"breaks near 0", {{2u, 3u, 700u, 1000u, 1u << 20}, {6, 5, 4, 3, 2, 1}}},
      {"two breaks at the smallest drawn state",
       {{DrawnExtreme(false), DrawnExtreme(false) + 1u}, {3, 2, 1}}},
      {"two breaks at the largest drawn state", {{DrawnExtreme(true), DrawnExtreme(true) + 1u}, {3, 2, 1}}},
  };
  const std::size_t falling = tables.size();
  for (std::size_t i = 0; i < falling; ++i) {
    // The mirror image: t is ~state, the levels rise, breaks move to 2^32 - b.
    StepsByBreaks rising;
    for (auto b = tables[i].second.breaks.rbegin(); b != tables[i].second.breaks.rend(); ++b)
      if (*b != 0) rising.breaks.push_back(~*b + 1u);
    rising.levels.assign(tables[i].second.levels.rbegin(), tables[i].second.levels.rend());
    tables.push_back({tables[i].first + ", rising", rising});
  }
  return tables;
}

TEST(StateSteps, LogIndexGivesThePlainStepFunction) {
  for (const auto& [name, steps] : StressTables()) ExpectLogGives(steps.Log(), steps, name);
  const auto exp = [](double p) {
    const double logQ = std::log(1.0 - p);
    // State 0, which the generator never reaches, has the level of state 1.
    return [logQ](std::uint32_t s) {
      return static_cast<int>(std::floor(std::log(RandomState::Uniform(s == 0 ? 1u : s)) / logQ));
    };
  };
  for (const double p : {0.5, 0.2, 0.05, 0.01, 0.001}) {
    const StateSteps table = PreparedDraw(DunmereMethod::kExp, p).Steps()->Indexed(StateSteps::Index::kLog);
    ExpectLogGives(table, exp(p), "exp " + std::to_string(p));
  }
  for (const double p : {0.5, 0.2, 0.05, 0.01, 0.001, 0.0001}) {
    const InvFByTable plain(p);
    const StateSteps table = PreparedDraw(DunmereMethod::kInvF, p).Steps()->Indexed(StateSteps::Index::kLog);
    ExpectLogGives(
        table, [&plain](std::uint32_t s) { return plain(s == 0 ? 1u : s); }, "invf " + std::to_string(p));
  }
}

// A break on a bucket's first state needs no step inside it; two breaks in
// one bucket, or a step of two levels, do.
TEST(StateSteps, LogBucketsStepOnlyWhereOneBreakCannotSay) {
  const std::vector<std::pair<std::string, StepsByBreaks>> tables = StressTables();
  const auto share = [&tables](const std::string& name) {
    for (const auto& [n, steps] : tables)
      if (n == name) return steps.Log().LogInsideShare();
    return -1.0;
  };
  EXPECT_EQ(share("breaks on bucket starts"), 0.0);
  EXPECT_EQ(share("breaks on bucket starts, rising"), 0.0);
  EXPECT_GT(share("two breaks in a bucket"), 0.0);
  EXPECT_GT(share("a step of two, rising"), 0.0);
  // The bits after the leading one are chosen so that a few states in a
  // thousand at most step: the exponential's breaks one to a bucket.
  for (const double p : {0.2, 0.01, 0.001}) {
    const StateSteps log = PreparedDraw(DunmereMethod::kExp, p).Steps()->Indexed(StateSteps::Index::kLog);
    EXPECT_LE(log.LogInsideShare(), 1.0 / 4096) << p;
  }
  EXPECT_GT(share("two breaks at the smallest drawn state"), 0.0);
  EXPECT_GT(share("two breaks at the largest drawn state"), 0.0);
}

// The lane readings of a table, through either index, on every lane set,
// against one lookup per draw: long runs from starts in both classes.
class StateStepsOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(StateStepsOnEachTarget);

TEST_P(StateStepsOnEachTarget, LaneReadingsGiveOneLookupPerDraw) {
  std::vector<std::pair<std::string, StateSteps>> tables;
  for (const TableCase& c : kTables) {
    const PreparedDraw prepared(c.method, c.p);
    const StateSteps& chosen = *prepared.Steps();
    tables.emplace_back(c.name, chosen);
    // Filled through the log index whatever p, and the tables built to stress it.
    if (c.p >= 0.001)
      tables.emplace_back(std::string(c.name) + ", log", chosen.Indexed(StateSteps::Index::kLog));
  }
  for (const auto& [name, steps] : StressTables()) tables.emplace_back(name, steps.Log());
  for (const auto& [name, table] : tables) {
    for (const std::uint32_t start : kStarts) {
      for (const int count : {0, 1, 15, 16, 17, 31, 32, 33, 255, 256, 257, 4099}) {
        std::vector<int> want(static_cast<std::size_t>(count));
        std::uint32_t s = start;
        for (int& v : want) v = table(s = RandomState::Step(s));
        std::uint32_t state = start;
        std::vector<int> got(static_cast<std::size_t>(count) + 1, -7);
        FillSteps(table, state, got.data(), count);
        ASSERT_EQ(got.back(), -7) << name;
        got.pop_back();
        ASSERT_EQ(got, want) << name << " " << LaneIsaName(GetParam()) << " from " << start << " count "
                             << count;
        ASSERT_EQ(state, s) << name;
      }
    }
  }
}

// Small tables whose breaks are states the draws from kLaneStart reach, among
// them the first and last lanes of a vector, so that a threshold falls on a
// drawn state: falling and rising, with fewer breaks than thresholds and more.
constexpr std::uint32_t kLaneStart = 0x9E3779B9u;

StateSteps TableOnDraws(const std::vector<int>& draws, bool rising) {
  std::vector<std::uint32_t> states;
  std::uint32_t s = kLaneStart;
  for (int d = 1; d <= draws.back(); ++d) {
    s = RandomState::Step(s);
    if (std::find(draws.begin(), draws.end(), d) != draws.end()) states.push_back(s);
  }
  std::sort(states.begin(), states.end());
  std::vector<int> levels(states.size() + 1);
  for (std::size_t k = 0; k < levels.size(); ++k)
    levels[k] = static_cast<int>(rising ? 2 * k : 2 * (levels.size() - 1 - k));
  return StateSteps(std::move(states), std::move(levels));
}

// The threshold counts, the scalar counting lanes and the log index's keyed
// lanes, on every lane set, against one lookup per draw: the cells, the
// largest level, the state after.
TEST_P(StateStepsOnEachTarget, CountsGiveOneLookupPerDraw) {
  struct Counted {
    std::string name;
    StateSteps table;
  };
  std::vector<Counted> tables;
  for (const TableCase& c : kTables) {
    if (c.p >= 0.001) tables.push_back({c.name, *PreparedDraw(c.method, c.p).Steps()});
  }
  const std::vector<int> few = {16, 17, 32, 33, 48};
  std::vector<int> many;
  for (int d = 1; d <= 40; ++d) many.push_back(d);
  many.push_back(1031);  // past the first chunk
  for (const bool rising : {false, true}) {
    tables.push_back({rising ? "rising, few" : "falling, few", TableOnDraws(few, rising)});
    tables.push_back({rising ? "rising, many" : "falling, many", TableOnDraws(many, rising)});
  }
  // Every drawn state past the last threshold: whole chunks of packed states.
  tables.push_back({"rising, every state past", StateSteps({10u, 20u, 30u}, {0, 1, 2, 4})});
  tables.push_back(
      {"falling, every state past", StateSteps({0xFFFFFFF0u, 0xFFFFFFF8u, 0xFFFFFFFCu}, {3, 2, 1, 0})});
  // Through the log index whatever p; the stress tables' buckets that step
  // lie below most, or some, of the draws of a round.
  for (const TableCase& c : kTables) {
    if (c.p >= 0.001) {
      tables.push_back({std::string(c.name) + ", log",
                        PreparedDraw(c.method, c.p).Steps()->Indexed(StateSteps::Index::kLog)});
    }
  }
  for (const auto& [name, steps] : StressTables()) tables.push_back({name, steps.Log()});
  for (const Counted& c : tables) {
    const StateSteps& table = c.table;
    const auto cells = static_cast<std::size_t>(table.Most()) + 2;  // one more, left alone
    for (const std::uint32_t start : {kLaneStart, 1u, 0xFFFFFFFFu, 0x12345677u, NearCycleEnd(3u, 5)}) {
      for (const int count : {0, 1, 15, 16, 17, 31, 32, 33, 48, kThresholdsMinValues - 1,
                              kThresholdsMinValues, 1023, 1024, 1040, 1041, 4099}) {
        std::vector<int> want(cells, 0);
        int most = -1;
        std::uint32_t s = start;
        for (int i = 0; i < count; ++i) {
          const int v = table(s = RandomState::Step(s));
          ++want[static_cast<std::size_t>(v)];
          most = std::max(most, v);
        }
        for (const int way : {0, 1, 2}) {
          std::vector<int> got(cells, 0);
          std::uint32_t state = start;
          const int largest = (way == 0   ? CountSteps
                               : way == 1 ? CountStepsByThresholds
                                          : CountStepsEach)(table, state, count, got.data());
          const std::string where = std::string(c.name) + " " + std::string(LaneIsaName(GetParam())) +
                                    (way == 1   ? " thresholds"
                                     : way == 2 ? " each"
                                                : "") +
                                    " from " + std::to_string(start) + " count " + std::to_string(count);
          ASSERT_EQ(got, want) << where;
          ASSERT_EQ(largest, most) << where;
          ASSERT_EQ(state, s) << where;
        }
      }
    }
  }
}

// The thresholds of the tables above, their order and their share of states.
TEST(StateSteps, ThresholdsAreTheBreaksNextToTheSmallestLevels) {
  const StateSteps falling({10u, 20u, 30u}, {3, 2, 1, 0});
  EXPECT_FALSE(falling.Top().rising);
  EXPECT_EQ(falling.Top().at[0], 30u);
  EXPECT_EQ(falling.Top().level[0], 0);
  EXPECT_EQ(falling.Top().at[2], 10u);
  EXPECT_EQ(falling.Top().level[2], 2);
  EXPECT_EQ(falling.Top().at[StateSteps::kThresholds - 1], 10u);
  EXPECT_EQ(falling.Most(), 3);
  const StateSteps rising({10u, 20u, 30u}, {0, 1, 2, 4});
  EXPECT_TRUE(rising.Top().rising);
  EXPECT_EQ(rising.Top().at[0], 10u);
  EXPECT_EQ(rising.Top().level[0], 0);
  EXPECT_EQ(rising.Top().level[2], 2);
  EXPECT_EQ(rising.Most(), 4);
  EXPECT_DOUBLE_EQ(rising.PastShare(), (4294967296.0 - 30.0) / 4294967296.0);
  const PreparedDraw fifth(DunmereMethod::kExp, 0.2);
  EXPECT_NEAR(fifth.Steps()->PastShare(), std::pow(0.8, StateSteps::kThresholds), 1e-6);
}

// Counted as the steps are read, the tables of consecutive samples give the
// p-values of the values filled and added, on every lane set, across
// hypotheses and sample sizes around the widths of the lanes.
TEST_P(PreparedDrawOnEachTarget, TallyGivesThePValuesOfTheFilledValues) {
  for (const DunmereMethod method : {DunmereMethod::kExp, DunmereMethod::kInvF}) {
    for (const double p : {0.5, 0.2, 0.13, 0.05, 0.01, 0.001}) {
      const PreparedDraw prepared(method, p);
      ASSERT_TRUE(prepared.ReadsSteps());
      for (const int n : {1, 15, 16, 17, 33, 1000, 10000}) {
        TableCounter filled(n, p);
        TableCounter tallied(n, p);
        std::vector<int> values(static_cast<std::size_t>(n));
        std::uint32_t a = 0x2545F491u;
        std::uint32_t b = a;
        for (int r = 0; r < 6; ++r) {
          const double pHyp = r < 3 ? p : p * 0.9;
          filled.SetHypothesis(pHyp);
          tallied.SetHypothesis(pHyp);
          prepared.Fill(a, values.data(), n);
          filled.AddAll(values.data(), n);
          // A sample in two parts, as a long one is drawn.
          prepared.Tally(b, n / 3, tallied);
          prepared.Tally(b, n - n / 3, tallied);
          ASSERT_EQ(b, a);
          ASSERT_EQ(tallied.TestAndClear(), filled.TestAndClear())
              << MethodName(method) << " p " << p << " " << LaneIsaName(GetParam()) << " n " << n
              << " sample " << r;
        }
      }
    }
  }
}

TEST(CycleLog, InvertsThePowersOfTheMultiplier) {
  for (const std::uint64_t t : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{31},
                                std::uint64_t{123456789}, kCycleLength - 1, kCycleLength / 2 + 17}) {
    EXPECT_EQ(RandomState::CycleLog(RandomState::JumpMultiplier(t)), t);
  }
  // Places count draws from the class's first state.
  EXPECT_EQ(RandomState::Place(1u), 0u);
  EXPECT_EQ(RandomState::Place(3u), 0u);
  EXPECT_EQ(RandomState::Place(RandomState::Advance(3u, 1000)), 1000u);
  EXPECT_EQ(RandomState::Place(NearCycleEnd(3u, 1)), kCycleLength - 1);
  // A step keeps the class, moves the place on by one, and is undone by kUnstep.
  for (const std::uint32_t s : {1u, 3u, 0xFFFFFFFFu, 0x9E3779B9u, NearCycleEnd(1u, 1), NearCycleEnd(3u, 1)}) {
    EXPECT_EQ(RandomState::ClassOf(RandomState::Step(s)), RandomState::ClassOf(s)) << s;
    EXPECT_EQ(RandomState::Step(s) * RandomState::kUnstep, s) << s;
    EXPECT_EQ(RandomState::Place(RandomState::Step(s)), (RandomState::Place(s) + 1) % kCycleLength) << s;
    EXPECT_EQ(RandomState::Place(RandomState::Advance(s, kCycleLength + 12345)),
              (RandomState::Place(s) + 12345) % kCycleLength)
        << s;
  }
}

TEST(CycleLog, CountsTheSuccessStatesOfAClass) {
  EXPECT_EQ(SuccessCount(0xFFFFFFFFu, 3u), 1u);
  EXPECT_EQ(SuccessCount(0xFFFFFFFFu, 1u), 0u);
  EXPECT_EQ(SuccessCount(0xFFFFFFFCu, 1u), 1u);
  EXPECT_EQ(SuccessCount(0u, 1u), std::uint64_t{1} << 30);
  EXPECT_EQ(SuccessCount(2u, 1u), (std::uint64_t{1} << 30) - 1);
}

struct ScanCase {
  const char* name;
  double p;
  int values;           // per call
  std::int64_t blocks;  // per call
  int calls;
};

// Successive scans with limits on values and blocks, beside the lane scan:
// same values, states and failures of the value in progress after every call.
const ScanCase kScans[] = {
    {"values only", 0.001, 50, INT64_MAX, 6},
    {"densest read", 0.00097, 100, INT64_MAX, 10},
    {"a block at a time", 0.0005, 1 << 20, 1, 4000},
    {"few blocks", 0.0001, 1 << 20, 7, 3000},
    {"blocks and values", 0.001, 3, 40, 200},
    {"smallest, long blocks", kSmallestP, 1 << 20, 100000, 30},
    {"smallest, one value", kSmallestP, 1, INT64_MAX, 20},
    {"dense", 0.2, 17, 3, 300},
    {"p one", 1.0, 40, 1, 10},
};

TEST_P(PreparedDrawOnEachTarget, ScanGivesTheLaneScan) {
  for (const ScanCase& c : kScans) {
    const PreparedDraw prepared(DunmereMethod::kBernoulli, c.p);
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(c.p));
    for (const std::uint32_t start : kStarts) {
      const std::string name = std::string(c.name) + " from " + std::to_string(start);
      BernoulliScan fast{start, 0};
      BernoulliScan lanes{start, 0};
      const std::int64_t room =
          c.blocks < (1 << 20) ? std::min<std::int64_t>(c.values, 32 * c.blocks) : c.values;
      std::vector<int> a(static_cast<std::size_t>(room)), b(static_cast<std::size_t>(room));
      for (int call = 0; call < c.calls; ++call) {
        int got = 0;
        { got = prepared.Scan(fast, c.values, c.blocks, a.data()); }
        const ScopedLaneIsa portable(LaneIsa::kPortable);
        const int want = ScanBernoulli(lanes, threshold, c.values, c.blocks, b.data());
        ASSERT_EQ(got, want) << name << " call " << call;
        for (int i = 0; i < got; ++i) ASSERT_EQ(a[i], b[i]) << name << " call " << call << " value " << i;
        ASSERT_EQ(fast.state, lanes.state) << name << " call " << call;
        ASSERT_EQ(fast.failures, lanes.failures) << name << " call " << call;
      }
    }
  }
}

// Scans of whole cycles and of a few blocks find no more values than promised.
TEST(PreparedDraw, MostValuesBoundsWhatAScanFinds) {
  for (const double p : {0.0005, kSmallestP, 0.2}) {
    const PreparedDraw prepared(DunmereMethod::kBernoulli, p);
    for (const std::int64_t blocks :
         {std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 25, (std::int64_t{1} << 25) + 77}) {
      if (p > 0.01 && blocks > 1000) continue;
      const std::int64_t most = prepared.MostValues(blocks);
      ASSERT_LE(most, 32 * blocks);
      std::vector<int> out(static_cast<std::size_t>(most));
      BernoulliScan scan{NearCycleEnd(1u, 1000), 0};
      const int got = prepared.Scan(scan, 1 << 30, blocks, out.data());
      EXPECT_LE(got, most) << p << " " << blocks;
    }
  }
  EXPECT_EQ(PreparedDraw(DunmereMethod::kBernoulli, 0.2).MostValues(3), 96);
}

TEST(PreparedDraw, SparseBernoulliReadsPlacesDenseScans) {
  EXPECT_TRUE(PreparedDraw(DunmereMethod::kBernoulli, kSmallestP).ReadsCyclePositions());
  EXPECT_TRUE(PreparedDraw(DunmereMethod::kBernoulli, 0.0005).ReadsCyclePositions());
  EXPECT_TRUE(PreparedDraw(DunmereMethod::kBernoulli, 0.00097).ReadsCyclePositions());
  EXPECT_FALSE(PreparedDraw(DunmereMethod::kBernoulli, 0.001).ReadsCyclePositions());
  EXPECT_FALSE(PreparedDraw(DunmereMethod::kBernoulli, 1.0).ReadsCyclePositions());
  // The places of one class: about 2^30 p of them.
  const PreparedDraw sparse(DunmereMethod::kBernoulli, kSmallestP);
  EXPECT_NEAR(static_cast<double>(sparse.Bytes()), 4.0 * 1073741824.0 * kSmallestP, 8.0);
}

// Threads sharing one prepared sampler, each from its own state, both classes.
TEST(PreparedDraw, SharedByThreads) {
  for (const DunmereMethod method : {DunmereMethod::kBernoulli, DunmereMethod::kExp, DunmereMethod::kInvF}) {
    const double p = method == DunmereMethod::kBernoulli ? 0.0002 : 0.001;
    const PreparedDraw prepared(method, p);
    constexpr int kThreads = 6;
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::uint32_t> states(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        states[t] = 1u + 2u * static_cast<std::uint32_t>(t) * 0x01234567u;
        got[t].resize(300);
        prepared.Fill(states[t], got[t].data(), 300);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
      std::uint32_t state = 1u + 2u * static_cast<std::uint32_t>(t) * 0x01234567u;
      EXPECT_EQ(got[t], PlainDraw(method, state, p, 300)) << MethodName(method) << " " << t;
      EXPECT_EQ(states[t], state) << MethodName(method) << " " << t;
    }
  }
}

}  // namespace
