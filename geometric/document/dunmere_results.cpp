// What Dunmere's displays show, as the results panel, print, the accessible
// description and the CSV export read it.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/binomial.h"
#include "common/number_format.h"
#include "geometric/document/dunmere_colours.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/repeats.h"
#include "geometric/model/timing.h"

namespace {

// The level of the sample test's verdict: Generate sample asks for none.
constexpr double kSampleLevel = 0.05;

std::string Number(double v) { return FormatShortest(v); }

// The sampler as a sentence names it ("drawn by Bernoulli trials").
std::string SamplerWords(DunmereMethod method) {
  if (method == DunmereMethod::kBernoulli) return "Bernoulli trials";
  if (method == DunmereMethod::kExp) return "the exponential sampler";
  return "the inverse function";
}

// The sample test's rows, one a cell: its counts, copied, and the group the
// test put it in, found from the groups' first cells. A million cells cost
// their copy and one pass, and a row is made only when it is read.
class SampleRows final : public ResultsRows {
 public:
  std::vector<double> observed, expected;  // each cell's
  // Each group's first cell, its counts as the test sums them, and its
  // (O-E)^2/E (blank for a group expecting nothing).
  std::vector<int> groupStart;
  std::vector<int> groupObserved;
  std::vector<double> groupExpected, contribution;

  int Count() const override { return static_cast<int>(observed.size()); }
  void Fill(int k, std::span<double> out) const override {
    const std::size_t r = static_cast<std::size_t>(std::upper_bound(groupStart.begin(), groupStart.end(), k) -
                                                   groupStart.begin() - 1);
    const bool first = groupStart[r] == k;
    const double cells[] = {static_cast<double>(k),
                            observed[static_cast<std::size_t>(k)],
                            expected[static_cast<std::size_t>(k)],
                            static_cast<double>(r + 1),
                            first ? static_cast<double>(groupObserved[r]) : Blank(),
                            first ? groupExpected[r] : Blank(),
                            first ? contribution[r] : Blank()};
    std::copy_n(cells, std::min(out.size(), std::size(cells)), out.begin());
  }
};

// A sample's caption, legend, settings, figures and verdict.
void SampleSummary(const CDunmereDoc& doc, ResultsTable& t) {
  const Frequencies& f = *doc.m_freq;
  t.experiment = "Generate sample";
  t.caption = Sprintf(
      "Generate sample: %d values drawn by %s with p = %s, against the geometric distribution "
      "with that p.",
      f.sampleSize, SamplerWords(MethodOfIndex(doc.m_method)), Number(f.p));
  t.legend = {{kExpectedColour, "expected count of each value k"},
              {kObservedColour, "observed count of each value k"}};
  t.settings = {{"method", std::string(DunmereMethodWord(doc.m_method))},
                {"p", Number(f.p)},
                {"sampleSize", std::to_string(f.sampleSize)}};
  t.figures = {{"chi2", Number(f.chi2)}, {"df", std::to_string(f.df)}, {"pValue", Number(f.pValue)}};
  if (f.df <= 0) {
    t.verdict =
        "No test was possible: after grouping the cells whose expected count is below 5, no degree of "
        "freedom is left.";
  } else {
    t.verdict = ChiSquareVerdict(f.chi2, f.df, f.pValue, kSampleLevel, true) +
                " Generate sample sets no level of its own, so the verdict uses the usual 5%.";
  }
}

// A sample's table: every value k, and the groups the test puts them in.
void SampleCells(const CDunmereDoc& doc, ResultsTable& t) {
  const Frequencies& f = *doc.m_freq;
  t.columns = {{"k"},           {"observed"},       {"expected", 2},
               {"group"},       {"group observed"}, {"group expected", 2},
               {"(O-E)^2/E", 3}};
  const int cells =
      std::min({f.cells, static_cast<int>(f.observed.size()), static_cast<int>(f.expected.size())});
  if (cells < 1) return;
  auto rows = std::make_shared<SampleRows>();
  SampleRows& g = *rows;
  g.observed.assign(f.observed.begin(), f.observed.begin() + cells);
  g.expected.assign(f.expected.begin(), f.expected.begin() + cells);
  // The groups exactly as the test forms them: the last cell takes the rest
  // of the expected total, then GroupCells cuts the runs. Counting ones in
  // place of the observed values gives each run's number of cells.
  const int last = cells - 1;
  double d = 0.0, totalExpected = 0.0;
  for (int k = 0; k < cells; ++k) {
    d = d + (f.observed[k] - f.expected[k]);
    totalExpected += f.expected[k];
  }
  const double lastExpected = f.expected[last] + d;
  int next = 0;
  GroupCells(
      cells, [&](int k) { return k == last ? lastExpected : f.expected[k]; }, [](int) { return 1; },
      [&](double e, int runCells) {
        g.groupStart.push_back(next);
        g.groupExpected.push_back(e);
        next += runCells;
      });
  const int groups = static_cast<int>(g.groupStart.size());
  g.groupObserved.resize(static_cast<std::size_t>(groups));
  g.contribution.resize(static_cast<std::size_t>(groups));
  double chi2 = 0.0, groupsExpected = 0.0;
  for (int r = 0; r < groups; ++r) {
    // As GroupCells sums a run's observed values: whole numbers.
    const int end = r + 1 < groups ? g.groupStart[r + 1] : cells;
    int s = 0;
    for (int k = g.groupStart[r]; k < end; ++k) s = s + static_cast<int>(f.observed[k]);
    g.groupObserved[r] = s;
    const double e = g.groupExpected[r];
    groupsExpected += e;
    double contribution = Blank();
    if (e != 0.0) {
      const double diff = static_cast<double>(s) - e;
      contribution = diff * diff / e;
      chi2 = chi2 + contribution;
    }
    g.contribution[r] = contribution;
  }
  const double lastGroupExpected = g.groupExpected.back();
  t.rows = std::move(rows);
  t.totals = {Blank(),
              static_cast<double>(f.sampleSize),
              totalExpected,
              static_cast<double>(groups),
              static_cast<double>(f.sampleSize),
              groupsExpected,
              chi2};
  t.notes.push_back(
      Sprintf("The last cell, k = %d, stands for every value from %d up: its group expects the rest "
              "of the sample, %s in all.",
              last, last, FormatFixed(lastGroupExpected, 2)));
  t.notes.push_back(
      Sprintf("Cells are grouped into %d %s so that each expects at least 5 values; "
              "(O-E)^2/E is each group's, on its first cell, and the column adds up to "
              "chi-square.",
              groups, groups == 1 ? "group" : "groups"));
}

void SampleTest(const CDunmereDoc& doc, ResultsTable& t) {
  SampleSummary(doc, t);
  SampleCells(doc, t);
}

// What P-levels and Power say alike of their record: the name, the caption
// (its last number pHyp in P-levels, alpha in Power) and the settings. The
// points the curve holds.
int RepeatsHeading(const Repeats& r, bool pLevels, ResultsTable& t) {
  t.experiment = pLevels ? "P-levels" : "Power";
  t.caption = Sprintf(pLevels ? "P-levels: the p-values of %d tests of %d values drawn by %s with p = %s, "
                                "against the hypothesis p = %s."
                              : "Power: the share of %d tests of %d values drawn by %s with p = %s that "
                                "reject each hypothesis at the level %s.",
                      r.repeats, r.sampleSize, SamplerWords(r.method), Number(r.p),
                      Number(pLevels ? r.pHyp : r.alpha));
  t.settings = {{"method", std::string(DunmereMethodWord(IndexOf(r.method)))},
                {"p", Number(r.p)},
                {"sampleSize", std::to_string(r.sampleSize)},
                {pLevels ? "pHyp" : "alpha", Number(pLevels ? r.pHyp : r.alpha)},
                {"repeats", std::to_string(r.repeats)}};
  return std::min(r.points, static_cast<int>(r.curve.size()));
}

// The hypothesis, or the p-value bound, at point i of the curve.
double PointValue(const Repeats& r, int i) { return static_cast<double>(i) / (r.points - 1); }

void PLevels(const CDunmereDoc& doc, ResultsTable& t) {
  const Repeats& r = *doc.m_plev;
  const int n = RepeatsHeading(r, true, t);
  t.legend = {{kRed, "the share of p-values at most x"},
              {kDiagonalColour, "expected under the hypothesis: x"}};
  std::vector<double> bounds(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) bounds[i] = PointValue(r, i);
  AddPLevelPoints(t, bounds, std::vector<double>(r.curve.begin(), r.curve.begin() + std::max(n, 0)),
                  r.repeats, r.soFar ? BandAccuracy::kFrame : BandAccuracy::kExact);
}

void Power(const CDunmereDoc& doc, ResultsTable& t) {
  const Repeats& r = *doc.m_power;
  const int n = RepeatsHeading(r, false, t);
  t.legend = {{kRed, "rejection rate against each hypothesis p"}};
  t.columns = {
      {"hypothesis p", 2}, {"rejections"}, {"rejection rate", 4}, {"interval from", 4}, {"interval to", 4}};
  double low = 2.0, high = -1.0, atTrue = Blank();
  for (int i = 0; i < n; ++i) {
    const double hypothesis = PointValue(r, i);
    const double rate = r.curve[i];
    // The two ends are fixed at 1, not tested.
    if (i == 0 || i == n - 1 || r.repeats <= 0) {
      t.AddRow({hypothesis, Blank(), rate});
      continue;
    }
    const int count = static_cast<int>(std::llround(rate * r.repeats));
    const ProbabilityInterval ci = ClopperPearson(count, r.repeats);
    t.AddRow({hypothesis, static_cast<double>(count), rate, ci.lower, ci.upper});
    low = std::min(low, rate);
    high = std::max(high, rate);
    if (std::fabs(hypothesis - r.p) < 1e-9) atTrue = rate;
  }
  t.notes.push_back(
      "The interval is the exact 95% Clopper-Pearson interval of each rate; the ends, p = 0 and "
      "p = 1, are fixed at 1 and not tested.");
  if (high < 0) {
    t.verdict = "No test was possible: the run has no tested hypotheses.";
  } else if (!std::isnan(atTrue)) {
    t.verdict = Sprintf(
        "Against the true p = %s the test rejected a share of %s, which should be near alpha = "
        "%s; against the hypotheses the share runs from %s to %s.",
        Number(r.p), FormatFixed(atTrue, 3), Number(r.alpha), FormatFixed(low, 3), FormatFixed(high, 3));
  } else {
    t.verdict = Sprintf(
        "At alpha = %s the rejection rate runs from %s to %s over the hypotheses 0.05 to 0.95; the "
        "true p = %s is not one of them.",
        Number(r.alpha), FormatFixed(low, 3), FormatFixed(high, 3), Number(r.p));
  }
}

void Time(const CDunmereDoc& doc, ResultsTable& t) {
  t.experiment = "Time";
  t.caption = Sprintf("Time: %d values by each method at 21 values of p from %s to %s.", doc.m_timeSize,
                      FormatFixed(doc.m_pFrom, 3), FormatFixed(doc.m_pTo, 3));
  t.legend = {{kRed, "Bernoulli trials"}, {kGreen, "exponential"}, {kBlue, "inverse function"}};
  t.settings = {{"timeSize", std::to_string(doc.m_timeSize)},
                {"pFrom", Number(doc.m_pFrom)},
                {"pTo", Number(doc.m_pTo)}};
  t.columns = {{"p", 4}, {"Bernoulli (ms)", 3}, {"exponential (ms)", 3}, {"inverse (ms)", 3}};
  double total[3] = {};
  for (int i = 0; i < CDunmereDoc::kTimePoints; ++i) {
    // The document keeps each time as its share of the longest.
    const double ms[3] = {doc.m_timeBernulli[i] * doc.m_timeMax, doc.m_timeExp[i] * doc.m_timeMax,
                          doc.m_timeInvF[i] * doc.m_timeMax};
    t.AddRow({TimePoint(doc.m_pFrom, doc.m_pTo, i), ms[0], ms[1], ms[2]});
    for (int m = 0; m < 3; ++m) total[m] += ms[m];
  }
  t.totals = {Blank(), total[0], total[1], total[2]};
  t.figures = {{"timeMax", Number(doc.m_timeMax)}};
  if (!(doc.m_timeMax > 0)) {
    t.verdict = "No sampler took a measurable time.";
    return;
  }
  const char* names[3] = {"Bernoulli", "exponential", "inverse"};
  const int fastest = static_cast<int>(std::min_element(total, total + 3) - total);
  t.verdict =
      Sprintf("In all, Bernoulli took %s ms, exponential %s ms and inverse %s ms: %s was fastest.",
              FormatFixed(total[0], 1), FormatFixed(total[1], 1), FormatFixed(total[2], 1), names[fastest]);
}

}  // namespace

ResultsTable CDunmereDoc::Results() const {
  ResultsTable t;
  switch (m_mode) {
    case ModeSample:
      SampleTest(*this, t);
      break;
    case ModePLevels:
      PLevels(*this, t);
      break;
    case ModePower:
      Power(*this, t);
      break;
    case ModeTime:
      Time(*this, t);
      break;
    default:
      t.notes.push_back(
          "Nothing has run yet. Choose Generate sample, P-levels, Power or Time on the menu bar, or its "
          "toolbar "
          "button, to run an experiment.");
      return t;
  }
  t.settings.insert(t.settings.begin(), {"version", kDunmereVersion});
  t.settings.push_back({"seed", std::to_string(m_seed)});
  return t;
}
