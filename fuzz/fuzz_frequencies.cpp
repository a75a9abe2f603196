// Frequencies::Tabulate and Test on arbitrary small samples, TableCounter on
// the same values, and TestTable on arbitrary tables, each compared bit for
// bit with the plain procedure the model tests use: the literal in-place
// grouping, quadratic as it is, with one mended case (a table whose whole
// expected total stays below 5 forms one group, so df is 0 and the p-value 1).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/lanes_isa.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/sample.h"
#include "geometric/model/table_counter.h"
#include "reference/geometric_reference.h"

namespace {

[[noreturn]] void Mismatch(const char* what, double got, double want) {
  std::fprintf(stderr, "mismatch: %s: %.17g, the plain procedure gives %.17g\n", what, got, want);
  std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSame(const char* what, double got, double want) {
  if (!SameBits(got, want)) Mismatch(what, got, want);
}

// A sample whose values the fuzzer writes.
class GivenSample : public Sample {
 public:
  GivenSample(const std::vector<int>& v, double p) : Sample(static_cast<int>(v.size()), p) {
    if (count != 0) values = v;
  }
  void Generate(std::uint32_t&) override {}
};

using geometric_reference::PlainOutcome;
using geometric_reference::PlainTest;

double Parameter(FuzzedDataProvider& in) {
  static const double kPalette[] = {1.0, 0.5, 0.9, 0.1, 0.05, 0.95, 0.99999, 0.3, 0.01, 0.001, 0.00001};
  if (in.ConsumeBool()) return kPalette[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPalette) - 1)];
  return in.ConsumeFloatingPointInRange(kSmallestP, 1.0);
}

std::vector<int> Values(FuzzedDataProvider& in) {
  static const int kLargest[] = {0, 1, 2, 3, 5, 10, 30, 100, 400};
  const int largest = kLargest[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kLargest) - 1)];
  const int n = in.ConsumeIntegralInRange(0, 300);
  std::vector<int> v;
  for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) v.push_back(in.ConsumeIntegralInRange(0, largest));
  return v;
}

void CheckTable(Frequencies& f, const std::vector<int>& values, double p, double pHyp) {
  const GivenSample sample(values, p);
  f.Tabulate(sample, pHyp);
  const int n = sample.count;
  int largest = 0;
  for (int i = 0; i < n; ++i)
    if (values[i] > largest) largest = values[i];
  const int cells = n == 0 ? 0 : largest + 1;
  if (f.cells != cells || f.sampleSize != n || f.df != 0 || f.chi2 != 0.0 || f.pValue != 0.0)
    Mismatch("tabulated record", f.cells, cells);
  if (f.observed.size() != static_cast<std::size_t>(cells) ||
      f.expected.size() != static_cast<std::size_t>(cells))
    Mismatch("array sizes", static_cast<double>(f.observed.size()), cells);
  ExpectSame("p", f.p, sample.p);
  ExpectSame("pHyp", f.pHyp, pHyp);
  std::vector<double> observed(cells, 0.0), expected(cells);
  for (int i = 0; i < n; ++i) observed[values[i]] = observed[values[i]] + 1.0;
  for (int k = 0; k < cells; ++k) expected[k] = k == 0 ? pHyp * n : expected[k - 1] * (1.0 - pHyp);
  for (int k = 0; k < cells; ++k) {
    ExpectSame("observed", f.observed[k], observed[k]);
    ExpectSame("expected", f.expected[k], expected[k]);
  }
  if (cells == 0) return;

  f.Test();
  const PlainOutcome want = PlainTest(observed, expected);
  ExpectSame("chi2", f.chi2, want.chi2);
  if (f.df != want.df) Mismatch("df", f.df, want.df);
  ExpectSame("pValue", f.pValue, want.pValue);
  for (int k = 0; k < cells; ++k) {
    ExpectSame("observed after the test", f.observed[k], observed[k]);
    ExpectSame("expected after the test", f.expected[k], expected[k]);
  }
}

// The counter takes a whole sample at once, or one value at a time.
template <class Counter>
void AddValues(Counter& counter, const std::vector<int>& values) {
  if constexpr (requires { counter.AddAll(values.data(), 0); }) {
    counter.AddAll(values.data(), static_cast<int>(values.size()));
  } else {
    for (int v : values) counter.Add(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The counting runs on the target the input names, among those this processor has.
  static const std::vector<LaneIsa> isas = AvailableLaneIsas();
  SetLaneIsa(isas[in.ConsumeIntegralInRange<std::size_t>(0, isas.size() - 1)]);
  if (in.ConsumeBool()) {
    // Whole records, re-tabulated in place, and the reused counter of the
    // repeated tests on the same samples.
    Frequencies f;
    const int n = in.ConsumeIntegralInRange(1, 300);
    double pHyp = Parameter(in);
    TableCounter counter(n, pHyp);
    for (int round = 0; round < 4 && in.remaining_bytes() > 0; ++round) {
      std::vector<int> values = Values(in);
      const double p = Parameter(in);
      if (in.ConsumeBool()) {
        pHyp = Parameter(in);
        counter.SetHypothesis(pHyp);
      }
      CheckTable(f, values, p, pHyp);
      if (values.empty()) continue;
      values.resize(static_cast<std::size_t>(n), values.back());
      CheckTable(f, values, p, pHyp);
      AddValues(counter, values);
      ExpectSame("TableCounter p-value", counter.TestAndClear(), f.pValue);
    }
  } else {
    // Any table at all: counts and expected values the samplers never make.
    static const double kExpected[] = {0.0, 1e-300, 0.5, 1.0, 2.5, 4.999999999999999, 5.0, 5.000000000000001,
                                       7.0, 100.0};
    const int cells = in.ConsumeIntegralInRange(1, 64);
    std::vector<double> observed(cells), expected(cells);
    std::vector<int> counts(cells);
    for (int k = 0; k < cells; ++k) {
      counts[k] = in.ConsumeIntegralInRange(0, 40);
      observed[k] = counts[k];
      expected[k] = in.ConsumeBool()
                        ? kExpected[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kExpected) - 1)]
                        : in.ConsumeFloatingPointInRange(0.0, 12.0);
    }
    const PlainOutcome want = PlainTest(observed, expected);
    const TestOutcome got = TestTable(counts.data(), expected.data(), cells);
    const TestOutcome gotDouble = TestTable(observed.data(), expected.data(), cells);
    ExpectSame("chi2", got.chi2, want.chi2);
    if (got.df != want.df) Mismatch("df", got.df, want.df);
    ExpectSame("pValue", got.pValue, want.pValue);
    ExpectSame("chi2 of double counts", gotDouble.chi2, got.chi2);
    ExpectSame("pValue of double counts", gotDouble.pValue, got.pValue);
  }
  return 0;
}
