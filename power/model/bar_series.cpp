/*
 * Turns the cells of a Stacks into bars and finds the extent of several series together. CellBars
 * sizes the arrays and sets both ends, then each producer fills the heights over the same indices;
 * the cumulative bars start from finished frequencies.
 */
#include "power/model/bar_series.h"

#include "power/model/stacks.h"

void BarSeries::SetCount(int n) {
  if (n < 0) n = 0;
  if (n == count) return;
  count = n;
  if (n == 0) {
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<double>().swap(left);
    std::vector<double>().swap(right);
    std::vector<double>().swap(height);
    return;
  }
  left.assign(n, 0.0);
  right.assign(n, 0.0);
  height.assign(n, 0.0);
}

namespace {
// A bar centred in each current cell, narrowed by the width factor; heights left to the caller.
void CellBars(BarSeries& series, const Stacks& stacks, double widthFactor) {
  const int m = stacks.mergedCount;
  series.SetCount(m);
  const std::vector<double>& e = stacks.edges;
  for (int i = 0; i < m; ++i) {
    const double mid = (e[i + 1] + e[i]) * 0.5;
    // Half the bar's width: a cell from 0.2 to 0.4 with factor 0.5 has h = 0.05 about 0.3, a bar
    // from 0.25 to 0.35.
    const double h = (e[i + 1] - e[i]) * 0.5 * widthFactor;
    series.left[i] = mid - h;
    series.right[i] = mid + h;
  }
}
}  // namespace

void FrequencyBars(BarSeries& series, const Stacks& stacks, double widthFactor) {
  CellBars(series, stacks, widthFactor);
  const double n = stacks.sampleSize;
  for (int i = 0; i < series.count; ++i) series.height[i] = stacks.counts[i] / n;
}

void CumulativeBars(BarSeries& series, const Stacks& stacks, double widthFactor) {
  FrequencyBars(series, stacks, widthFactor);
  // Must run upward, as height[i - 1] has to be a running sum already: 0.2, 0.5, 0.3 become 0.2,
  // 0.7, 1.0.
  for (int i = 1; i < series.count; ++i) series.height[i] = series.height[i] + series.height[i - 1];
}

void ProbabilityBars(BarSeries& series, const Stacks& stacks, double widthFactor) {
  CellBars(series, stacks, widthFactor);
  for (int i = 0; i < series.count; ++i) series.height[i] = stacks.probabilities[i];
}

void SeriesMaxima(double& maxX, double& maxHeight, std::initializer_list<const BarSeries*> series) {
  maxHeight = 0.0;
  maxX = 0.0;
  for (const BarSeries* s : series) {
    if (s == nullptr) continue;
    for (int j = 0; j < s->count; ++j) {
      if (maxHeight < s->height[j]) maxHeight = s->height[j];
      if (maxX < s->left[j]) maxX = s->left[j];
      if (maxX < s->right[j]) maxX = s->right[j];
    }
  }
}
