// The settings of Dunmere's four experiments: what the dialogs edit, the
// document keeps, a run takes a copy of, and the command line and the
// experiment file read without any dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/dialog.h"
#include "platform/fields.h"

// Control ids shared by the four dialog templates, which the rows of the
// tables below name.
enum DunmereControlId : int {
  kRadioBernoulli = 1000,
  kRadioExponential = 1001,
  kRadioInverse = 1007,
  kEditParameter = 1002,  // p; a in Time
  kEditSize = 1003,
  kEditSecond = 1004,  // pHyp in P-levels, alpha in Power, b in Time
  kEditRepeats = 1005,
};

// Each as OK confirms it. Each table EditFields() (each row names its
// dialog's control) holds every range its dialog
// checks and keeps, and what the command line and the experiment file call
// each value.
struct SampleSettings {
  static constexpr const char* kCaption = "Generate sample";
  int m_method = 0;  // sampler kind: 0 Bernoulli, 1 exponential, 2 inverse function
  double m_p = 0.5;
  int m_size = 100;
  static std::span<const EditField<SampleSettings>> EditFields();
  bool operator==(const SampleSettings&) const = default;
};

struct PLevelsSettings {
  static constexpr const char* kCaption = "P-levels";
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
  static constexpr const char* kCaption = "Power";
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
  static constexpr const char* kCaption = "Time";
  int m_size = 100000;
  double m_pFrom = 0.01;
  double m_pTo = 0.2;
  static std::span<const EditField<TimeSettings>> EditFields();
  bool operator==(const TimeSettings&) const = default;
};

// The uniforms a run of the settings draws: the count its result notes,
// exactly, except where Bernoulli trials draw a random number of them, whose
// mean (1 / p a value) it is then, with `expected` set.
struct PlannedDrawCount {
  std::uint64_t draws = 0;
  bool expected = false;
};
PlannedDrawCount PlannedDraws(const SampleSettings& settings);
PlannedDrawCount PlannedDraws(const PLevelsSettings& settings);
PlannedDrawCount PlannedDraws(const PowerSettings& settings);
PlannedDrawCount PlannedDraws(const TimeSettings& settings);

// A parameter dialog as the document runs it: the settings it offers, and
// those OK confirms. Its template and checks are the dialog's own.
template <class Settings>
class ParameterDialog : public DialogLogic, public Settings {};

// The four parameter dialogs, one made afresh for each command. The program
// gives them to its document; a document without one runs that command as if
// its dialog were cancelled.
struct DunmereDialogs {
  template <class Settings>
  using Make = std::unique_ptr<ParameterDialog<Settings>> (*)();
  Make<SampleSettings> sample = nullptr;
  Make<PLevelsSettings> pLevels = nullptr;
  Make<PowerSettings> power = nullptr;
  Make<TimeSettings> time = nullptr;
};
