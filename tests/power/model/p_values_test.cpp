/*
 * Checks how p-values are binned and how the reject rate is formed. A scripted generator takes the
 * place of the sample tests, so StacksPV::Count receives chosen p-values and its counts and rate
 * can be given exactly. The rate reads -1 until a count has run to its end.
 */
#include "power/model/p_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/run_control.h"
#include "power/model/generator.h"

namespace {

// Hands out given p-values in turn.
class ScriptedGenerator : public Generator {
 public:
  explicit ScriptedGenerator(std::vector<double> values) : values_(std::move(values)) {}
  // Ignores the state and wraps round at the end of the list, so the list must not be empty.
  double Draw(std::uint32_t&) override { return values_[next_++ % values_.size()]; }
  DrawShape Shape() const override { return {}; }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

struct BinRow {
  const char* name;
  double alpha;
  std::vector<double> pValues;
  std::vector<int> counts;  // five cells
  double rejectRate;
};

TEST(StacksPV, BinsAndHits) {
  // With five cells of width 0.2, the first row puts both 0.2s in cell 1; only 0.1 lies strictly
  // below alpha, so the rate is 1/4. A p-value of 1 is counted in cell 0 but is no hit.
  const BinRow rows[] = {
      {"equal to alpha is no hit", 0.2, {0.2, 0.2, 0.1, 0.5}, {1, 2, 1, 0, 0}, 0.25},
      {"one goes to the first cell", 0.5, {1.0, 0.99, 0.5}, {1, 0, 1, 0, 1}, 0.0},
      {"zero is a hit in the first cell", 0.01, {0.0, 0.3}, {1, 1, 0, 0, 0}, 0.5},
      {"alpha zero", 0.0, {0.0, 0.1, 0.9}, {2, 0, 0, 0, 1}, 0.0},
      {"alpha one counts all below one", 1.0, {0.0, 0.999, 1.0, 0.4}, {2, 0, 1, 0, 1}, 0.75},
  };
  for (const BinRow& r : rows) {
    const int n = static_cast<int>(r.pValues.size());
    StacksPV s(5, n, r.alpha);
    EXPECT_EQ(s.rejectRate, -1.0) << r.name;
    ScriptedGenerator g(r.pValues);
    std::uint32_t state = 1u;
    s.Count(g, state);
    EXPECT_EQ(s.counts, r.counts) << r.name;
    EXPECT_EQ(s.rejectRate, r.rejectRate) << r.name;
  }
}

TEST(StacksPV, EqualCellsOverUnitInterval) {
  StacksPV s(4, 100, 0.05);
  EXPECT_EQ(s.exponent, 1);
  EXPECT_EQ(s.edges, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(s.probabilities, std::vector<double>(4, 0.25));
  EXPECT_EQ(s.alpha, 0.05);
}

TEST(StacksPV, ReportsProgressAndStops) {
  RunControl control;
  StacksPV s(5, 40, 0.5);
  s.SetRunControl(&control);
  ScriptedGenerator g({0.1, 0.7});
  std::uint32_t state = 1u;
  s.Count(g, state);
  EXPECT_EQ(control.Fraction(), 1.0);
  // The two values alternate, so 20 of the 40 tests fall below 0.5.
  EXPECT_EQ(s.rejectRate, 0.5);

  RunControl cancelled;
  cancelled.RequestCancel();
  StacksPV t(5, 40, 0.5);
  t.SetRunControl(&cancelled);
  t.Count(g, state);
  EXPECT_EQ(t.rejectRate, -1.0);
}

}  // namespace
