// Histogram cells over [0, 1] for the chi-squared test of a power-distribution
// sample: equal widths (StacksH) or equal probabilities (StacksQ).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/distributions.h"

class Generator;

// A merge that would leave no degree of freedom; what() is the text shown to the user.
class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cell rules, shared by CellOf and the counting kernels so both give the same index.
// Equal widths: the integer part of k x. x = 1 and above goes to the last cell,
// so no index k can arise.
inline int EqualWidthCell(double x, int k) { return x < 1.0 ? static_cast<int>(k * x) : k - 1; }
// Equal probabilities: the integer part of k x^n, modulo k.
inline int QuantileCell(double x, int k, int n) { return static_cast<int>(k * IntPow(x, n)) % k; }

// Sum over the m cells of (E - O)^2 / E with E = N p.
double Chi2Statistic(const double* probabilities, const int* counts, int m, int sampleSize);

// Which cell rule the counting kernels may apply in place of CellOf; kOther
// takes the plain loop.
enum class CountShape { kOther, kEqualWidth, kQuantile };

class Stacks {
 public:
  virtual ~Stacks() = default;

  // The unmerged cell (0 .. cellCount-1) of a variate in [0, 1).
  virtual int CellOf(double x) const = 0;
  // Every kind says its rule, asked once per sample, so none falls to the plain loop unseen.
  virtual CountShape Shape() const = 0;
  virtual void FillProbabilities() = 0;
  virtual void FillEdges() = 0;
  // Counts one sample of sampleSize variates, drawn from `state`, into the
  // current cells; leaves `state` past the sample.
  virtual void Count(Generator& generator, std::uint32_t& state);

  // Fresh unmerged cells.
  void Build();
  // Merges sparse cells; throws MergeError("d.f. == 0") or MergeError("d.f. == 0!").
  void Merge();
  double Statistic() const;
  // p-value of x with mergedCount - 1 degrees of freedom; x < 0 takes Statistic().
  double PValue(double x) const;

  std::vector<int> cellMap;
  int cellCount = 0;
  int mergedCount = 0;
  int exponent = 0;
  int sampleSize = 0;
  std::vector<double> probabilities;
  std::vector<double> edges;
  std::vector<int> counts;

 protected:
  Stacks(int k, int n, int N) : cellCount(k), exponent(n), sampleSize(N) {}

 private:
  std::vector<int> MergeSparse();
  void RemapEdges(const std::vector<int>& group);
  void RegroupCounts(const std::vector<int>& group);
};

// Equiprobable cells ("Quantile-hist").
class StacksQ : public Stacks {
 public:
  StacksQ(int k, int n, int N);
  // Final, so that a kind built on these cells keeps the rule its shape names.
  int CellOf(double x) const final { return QuantileCell(x, cellCount, exponent); }
  CountShape Shape() const override { return CountShape::kQuantile; }
  void FillProbabilities() override;
  void FillEdges() override;
};

// Equal-width cells ("X-hist (classical)").
class StacksH final : public Stacks {
 public:
  StacksH(int k, int n, int N);
  int CellOf(double x) const override { return EqualWidthCell(x, cellCount); }
  CountShape Shape() const override { return CountShape::kEqualWidth; }
  void FillProbabilities() override;
  void FillEdges() override;
};

// Chopping 1 makes StacksQ, any other StacksH, of k cells for exponent n and N variates.
// The cell layouts by the settings' index: equal-width or equiprobable.
enum Chopping : int { kChoppingEqualWidth = 0, kChoppingQuantile = 1 };

std::unique_ptr<Stacks> MakeStacks(int chopping, int k, int n, int N);
