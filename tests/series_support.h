// A Quillet bar series written out by its three arrays, for chart tests.
#pragma once

#include <utility>
#include <vector>

#include "power/model/bar_series.h"

inline BarSeries Series(std::vector<double> left, std::vector<double> right, std::vector<double> height) {
  BarSeries series;
  series.count = static_cast<int>(left.size());
  series.left = std::move(left);
  series.right = std::move(right);
  series.height = std::move(height);
  return series;
}
