// Quillet0.2b's three experiments as values: the eleven settings go into a
// run that knows no dialog and no host, and come out as a result. A run stops
// soon after its control is cancelled, and its result then says it is
// incomplete. A merge the settings make impossible is a completed run whose
// result carries the refusal's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "power/document/quillet_settings.h"
#include "power/model/bar_series.h"

class Generator;
class RunControl;
class Stacks;

// The generator and cells of a run: the ones RebuildModel and Build would
// give the document, left merged (or as a refused merge left them).
struct QuilletModel {
  QuilletModel();
  QuilletModel(QuilletModel&&) noexcept;
  QuilletModel& operator=(QuilletModel&&) noexcept;
  ~QuilletModel();
  std::unique_ptr<Generator> generator;
  std::unique_ptr<Stacks> stacks;
};

// A fresh generator and fresh cells of the settings.
QuilletModel ModelOf(const QuilletSettings& settings);

struct SampleTestResult {
  QuilletModel model;
  std::string refusal;       // the merge's text when it refused
  BarSeries theory, sample;  // of the unmerged cells, also after a refusal
  double chi2 = 0.0;
  double pValue = 0.0;
  int df = 0;
  double xMax = 1.0, yMax = 1.0;
  std::uint64_t draws = 0;
  bool complete = false;
};

struct PLevelsResult {
  QuilletModel model;
  std::string refusal;
  BarSeries pvDist;
  double rejectRate = -1.0;
  double xMax = 1.0, yMax = 1.0;
  std::uint64_t draws = 0;
  bool complete = false;
};

struct SpeedTestResult {
  BarSeries speedMax, speedInv;
  double xMax = 1.0, yMax = 1.0;
  std::uint64_t draws = 0;
  bool complete = false;
};

SampleTestResult RunSampleTest(const QuilletSettings& settings, RunControl& control);
PLevelsResult RunPLevels(const QuilletSettings& settings, RunControl& control);
SpeedTestResult RunSpeedTest(const QuilletSettings& settings, RunControl& control);

// What a watched run shows before it ends, from the sums of its first units
// (RunWatch): P-Levels' p-value cells and hits of its first tests, the speed
// test's first timings. Each is what a run of only those units would draw.
PLevelsResult PLevelsSoFar(const QuilletSettings& settings, const std::vector<double>& sums,
                           std::uint64_t tests);
SpeedTestResult SpeedTestSoFar(const QuilletSettings& settings, const std::vector<double>& heights,
                               std::uint64_t timings);
// The chart's maxima of the speed test's two series.
void SpeedMaxima(SpeedTestResult& out);
