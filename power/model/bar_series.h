// Every Quillet result reaches its chart as a bar series: three parallel
// arrays (left end, right end, height) and a count.
#pragma once

#include <initializer_list>
#include <vector>

class Stacks;

struct BarSeries {
  std::vector<double> left;
  std::vector<double> right;
  std::vector<double> height;
  int count = 0;

  // Keeps arrays and contents when n equals count; otherwise n fresh bars
  // (contents for the producer to fill), or no arrays at all for n = 0.
  void SetCount(int n);
};

void FrequencyBars(BarSeries& series, const Stacks& stacks, double widthFactor);
void CumulativeBars(BarSeries& series, const Stacks& stacks, double widthFactor);
void ProbabilityBars(BarSeries& series, const Stacks& stacks, double widthFactor);

// Largest right or left end and largest height over all bars, both from 0.
void SeriesMaxima(double& maxX, double& maxHeight, std::initializer_list<const BarSeries*> series);
