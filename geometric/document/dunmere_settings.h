// The settings of Dunmere's four experiments: what the dialogs edit, the
// document keeps, a run takes a copy of, and the command line and the
// experiment file read without any dialog.
#pragma once

#include <span>

#include "platform/fields.h"

// Each as OK confirms it. Each table EditFields() (made with its dialog's
// template, since each row names its control) holds every range its dialog
// checks and keeps, and what the command line and the experiment file call
// each value.
struct SampleSettings {
  int m_method = 0;  // sampler kind: 0 Bernoulli, 1 exponential, 2 inverse function
  double m_p = 0.5;
  int m_size = 100;
  static std::span<const EditField<SampleSettings>> EditFields();
  bool operator==(const SampleSettings&) const = default;
};

struct PLevelsSettings {
  // The significance level of the tests whose p-levels are collected.
  static constexpr double kAlpha = 0.05;
  int m_method = 0;
  double m_p = 0.5;
  int m_size = 100;
  double m_pHyp = 0.5;
  int m_repeats = 100;
  static std::span<const EditField<PLevelsSettings>> EditFields();
  bool operator==(const PLevelsSettings&) const = default;
};

struct PowerSettings {
  // The parameter the power curve's record starts from; its run tests
  // against the hypotheses 0.05 to 0.95 instead.
  static constexpr double kPHyp = 0.5;
  int m_method = 0;
  double m_p = 0.5;
  int m_size = 100;
  double m_alpha = 0.05;
  int m_repeats = 100;
  static std::span<const EditField<PowerSettings>> EditFields();
  bool operator==(const PowerSettings&) const = default;
};

// The sample size and the segment [a, b] of parameters.
struct TimeSettings {
  int m_size = 100000;
  double m_pFrom = 0.01;
  double m_pTo = 0.2;
  static std::span<const EditField<TimeSettings>> EditFields();
  bool operator==(const TimeSettings&) const = default;
};
