/*
 * Builds the cells of a chi-squared test, counts samples into them and turns the counts into a
 * p-value. Construction fills the unmerged layout, and the plain counting loop reaches the current
 * cells through cellMap. Merge replaces probabilities, edges and counts by one entry per group, so
 * Statistic needs only the first mergedCount entries.
 */
#include "power/model/stacks.h"

#include <algorithm>
#include <cmath>

#include "common/distributions.h"
#include "power/model/count_kernels.h"
#include "power/model/generator.h"

namespace {
// Expected frequency a merged cell needs.
constexpr double kMinExpected = 5.0;
}  // namespace

double Chi2Statistic(const double* probabilities, const int* counts, int m, int sampleSize) {
  double sum = 0.0;
  for (int g = 0; g < m; ++g) {
    const double expected = sampleSize * probabilities[g];
    const double d = expected - counts[g];
    // The expected frequency is the divisor, so it must be positive. With 20 variates, p = 0.3 and
    // 8 counted, the cell adds (6 - 8)^2 / 6 = 0.667.
    sum += d * d / expected;
  }
  return sum;
}

void Stacks::Build() {
  const int k = cellCount;
  probabilities.assign(k, 0.0);
  FillProbabilities();
  edges.assign(k + 1, 0.0);
  FillEdges();
  cellMap.resize(k);
  for (int i = 0; i < k; ++i) cellMap[i] = i;
  counts.assign(k, 0);
  mergedCount = k;
}

void Stacks::Count(Generator& generator, std::uint32_t& state) {
  std::fill(counts.begin(), counts.begin() + mergedCount, 0);
  if (CountSampleFast(*this, generator, state)) return;
  for (int v = 0; v < sampleSize; ++v) {
    const double x = generator.Draw(state);
    ++counts[cellMap[CellOf(x)]];
  }
}

// Groups the current cells (mergedCount of them; the unmerged ones on the first
// merge) and returns the group of each.
std::vector<int> Stacks::MergeSparse() {
  const int c = mergedCount;
  const double n = sampleSize;
  if (c < 1) throw MergeError("d.f. == 0");

  // The tail group needs at least the minimum, walking back from the last cell.
  int t = c - 1;
  double tail = 0.0;
  for (;; --t) {
    tail += probabilities[t];
    if (n * tail >= kMinExpected || t == 0) break;
  }
  if (t < 2) throw MergeError("d.f. == 0");

  // Forward groups close only above the minimum and never inside the tail.
  std::vector<int> group(c);
  int j = 0;
  double acc = 0.0;
  // Twenty variates in ten cells of 0.1 expect 2 each: the tail needs cells 7 to 9, groups close
  // after cells 2 and 5, and cells 6 to 9 form the last one.
  for (int i = 0; i < c; ++i) {
    group[i] = j;
    acc += probabilities[i];
    if (n * acc > kMinExpected && i < t) {
      ++j;
      acc = 0.0;
    }
  }
  // Composed with the old map, so it still leads from unmerged cells after a second merge.
  for (int& cell : cellMap) cell = group[cell];
  const int m = j + 1;
  mergedCount = m;
  // Five cells expecting 2 each end here: the tail starts at cell 2, and cells 0 and 1 reach only
  // 4.
  if (m < 2) throw MergeError("d.f. == 0!");

  std::vector<double> merged(m, 0.0);
  for (int i = 0; i < c; ++i) merged[group[i]] += probabilities[i];
  probabilities = std::move(merged);
  return group;
}

// Each merged cell keeps the left edge of its lowest cell.
void Stacks::RemapEdges(const std::vector<int>& group) {
  const int m = mergedCount;
  std::vector<double> merged(m + 1, 0.0);
  merged[m] = 1.0;
  // Runs downward so that the lowest cell of a group writes last and its edge stays.
  for (int i = static_cast<int>(group.size()) - 1; i >= 0; --i) merged[group[i]] = edges[i];
  merged[0] = 0.0;
  edges = std::move(merged);
}

void Stacks::RegroupCounts(const std::vector<int>& group) {
  std::vector<int> regrouped(mergedCount, 0);
  for (std::size_t i = 0; i < group.size(); ++i) regrouped[group[i]] += counts[i];
  counts = std::move(regrouped);
}

void Stacks::Merge() {
  const std::vector<int> group = MergeSparse();
  RemapEdges(group);
  RegroupCounts(group);
}

double Stacks::Statistic() const {
  return Chi2Statistic(probabilities.data(), counts.data(), mergedCount, sampleSize);
}

double Stacks::PValue(double x) const {
  if (x < 0) x = Statistic();
  const double df = mergedCount - 1;
  return Chi2PValue(x, df);
}

// Build calls the virtual fills, so it runs here, where they already resolve to this class, and
// not in the base constructor.
StacksQ::StacksQ(int k, int n, int N) : Stacks(k, n, N) { Build(); }

void StacksQ::FillProbabilities() {
  for (int i = 0; i < cellCount; ++i) probabilities[i] = 1.0 / cellCount;
}

void StacksQ::FillEdges() {
  const double power = 1.0 / exponent;
  // Inverts x^n: for k = 4 and n = 2, edge 1 is 0.5, whose square is the 0.25 of one cell.
  for (int i = 0; i <= cellCount; ++i) edges[i] = std::pow(static_cast<double>(i) / cellCount, power);
}

StacksH::StacksH(int k, int n, int N) : Stacks(k, n, N) { Build(); }

void StacksH::FillProbabilities() {
  for (int i = 0; i < cellCount; ++i) {
    const double lower = static_cast<double>(i) / cellCount;
    const double upper = static_cast<double>(i + 1) / cellCount;
    probabilities[i] = IntPow(upper, exponent) - IntPow(lower, exponent);
  }
}

void StacksH::FillEdges() {
  for (int i = 0; i <= cellCount; ++i) edges[i] = static_cast<double>(i) / cellCount;
}

std::unique_ptr<Stacks> MakeStacks(int chopping, int k, int n, int N) {
  if (chopping == kChoppingQuantile) return std::make_unique<StacksQ>(k, n, N);
  return std::make_unique<StacksH>(k, n, N);
}
