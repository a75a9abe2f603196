// Repeated tests as the experiments run them: `groups` runs of `repeats`
// consecutive samples of one sampler, group g tested against hypotheses[g].
// The p-values of all groups follow one another in pValues; so do the
// samples in the random sequence.
#pragma once

#include <cstdint>

#include "geometric/model/methods.h"
#include "geometric/model/table_counter.h"

class PreparedDraw;
class RunControl;

struct TestRun {
  double* pValues;
  int repeats;
  int groups;
  const double* hypotheses;
  DunmereMethod method;
  int sampleSize;
  double p;
  RunControl* control;
  // What a window watching the run counts: in each group, the p-values at
  // most each of the marks (none by default).
  const double* marks = nullptr;
  int markCount = 0;

  int Samples() const { return repeats * groups; }
  double HypothesisOf(std::int64_t sample) const { return hypotheses[sample / repeats]; }
  // Samples first .. last - 1 of `worker` are tested: their counts go to the
  // run's watch, if any. At block boundaries only.
  void Tested(int worker, std::int64_t first, std::int64_t last) const;
};

// How a run of tests ended: complete or not, and the draws of the samples
// tested in order from the start (where the random sequence goes on).
struct TestsEnd {
  bool complete = true;
  std::uint64_t draws = 0;
};

// One worker's table, moved from hypothesis to hypothesis as samples go by.
class SampleTester {
 public:
  explicit SampleTester(const TestRun& run) : run_(run), table_(run.sampleSize, run.hypotheses[0]) {}

  void Begin(std::int64_t sample) { table_.SetHypothesis(run_.HypothesisOf(sample)); }
  // Counts values of the sample begun; returns their sum.
  std::int64_t Add(const int* values, int n) { return table_.AddAll(values, n); }
  void Finish(std::int64_t sample) { run_.pValues[sample] = table_.TestAndClear(); }
  // For samples counted straight into the table (PreparedDraw::Tally).
  TableCounter& Table() { return table_; }

 private:
  const TestRun& run_;
  TableCounter table_;
};

// Working memory of one worker of a run: its table (counts up to the largest
// value a sample can hold, expected counts as far) and one sample's values.
std::size_t TesterBytes(int sampleSize, double p);
