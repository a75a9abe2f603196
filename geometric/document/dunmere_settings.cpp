/*
 * Describes the input fields of the four experiments' settings and estimates how many uniforms a
 * run with those settings draws. Small templates build the field descriptions the experiments
 * share, and each EditFields puts them into a constant table with its own limits. Separately, the
 * PlannedDraws overloads turn a settings object into a number of samples and leave the arithmetic
 * to SampleDraws; the one for time adds up its points instead. Nothing here changes a settings
 * object.
 */
#include "geometric/document/dunmere_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "geometric/model/methods.h"
#include "geometric/model/timing.h"

namespace {

constexpr FieldClamp Between(double smallest, double largest) {
  return FieldClamp::Between(smallest, largest);
}

// The rows the dialogs share. OK checks integers from 0 and numbers within
// [0, 1]; the change handler keeps less.
constexpr int kMethodIds[] = {kRadioBernoulli, kRadioExponential, kRadioInverse};
// Parallel to kMethodIds, entry for entry, so the two must be reordered together. The words are
// also the ones DunmereMethodWord gives.
constexpr const char* kMethodWords[] = {"bernoulli", "exponential", "inverse"};
constexpr const char* kMeaningMethod = "sampler";
constexpr const char* kMeaningP = "parameter p of the samples";
constexpr const char* kMeaningSize = "sample size";
constexpr const char* kMeaningRepeats = "samples tested per point";

template <class S>
constexpr EditField<S> Method() {
  return ChoiceField<S>("m_method", "method", "method", kMeaningMethod, &S::m_method, kMethodIds,
                        kMethodWords);
}

// Two limits apply: OK accepts 0 to validMax, while the clamp can be narrower, so a size of 0 is
// within OK's range but below every clamp used here. The key varies because time stores its size
// as "timeSize".
template <class S>
constexpr EditField<S> Size(int validMax, FieldClamp clamp, const char* key = "sampleSize") {
  return IntField<S>(kEditSize, "m_size", "size", key, kMeaningSize, &S::m_size, 0, validMax, clamp);
}

// The range OK checks is fixed at [0, 1]; what differs between experiments is the clamp, whose
// lower bound keeps p above 0, where SampleDraws divides by it.
template <class S>
constexpr EditField<S> Probability(int id, const char* member, const char* option, const char* key,
                                   const char* meaning, double S::*pointer, FieldClamp clamp) {
  return DoubleField<S>(id, member, option, key, meaning, pointer, 0.0, 1.0, clamp);
}

template <class S>
constexpr EditField<S> Repeats() {
  return IntField<S>(kEditRepeats, "m_repeats", "repeats", "repeats", kMeaningRepeats, &S::m_repeats, 0,
                     100000, Between(1, 100000));
}

}  // namespace

// The table is static, so the returned span stays valid after the call; the other EditFields rely
// on the same.
std::span<const EditField<SampleSettings>> SampleSettings::EditFields() {
  using S = SampleSettings;
  static constexpr std::array<EditField<S>, 3> fields = {
      Method<S>(),
      Probability<S>(kEditParameter, "m_p", "p", "p", kMeaningP, &S::m_p, Between(0.0001, 1.0)),
      Size<S>(1000000, Between(1, 1000000)),
  };
  return fields;
}

std::span<const EditField<PLevelsSettings>> PLevelsSettings::EditFields() {
  using S = PLevelsSettings;
  static constexpr std::array<EditField<S>, 5> fields = {
      Method<S>(),
      Probability<S>(kEditParameter, "m_p", "p", "p", kMeaningP, &S::m_p, Between(0.00001, 1.0)),
      Size<S>(100000, Between(1, 100000)),
      Probability<S>(kEditSecond, "m_pHyp", "p-hyp", "pHyp", "hypothesised parameter of p-levels", &S::m_pHyp,
                     Between(0.00001, 1.0)),
      Repeats<S>(),
  };
  return fields;
}

std::span<const EditField<PowerSettings>> PowerSettings::EditFields() {
  using S = PowerSettings;
  // A level keeps any positive value; only 0 or below becomes 0.01.
  static constexpr FieldClamp kLevel{0.0, false, 1.0, true, 0.01, 1.0};
  static constexpr std::array<EditField<S>, 5> fields = {
      Method<S>(),
      Probability<S>(kEditParameter, "m_p", "p", "p", kMeaningP, &S::m_p, Between(0.01, 1.0)),
      Size<S>(100000, Between(1, 100000)),
      Probability<S>(kEditSecond, "m_alpha", "alpha", "alpha", "significance level of power", &S::m_alpha,
                     kLevel),
      Repeats<S>(),
  };
  return fields;
}

// There is no method row, since time runs all three samplers. With kEnd, 0.995 stays as it is,
// while 1 becomes 0.99.
std::span<const EditField<TimeSettings>> TimeSettings::EditFields() {
  using S = TimeSettings;
  // The ends of the segment stay inside (0, 1): 1 or above becomes 0.99.
  static constexpr FieldClamp kEnd{0.01, true, 1.0, false, 0.01, 0.99};
  // The size clamp stops at 1000000 although OK accepts at most 100000.
  static constexpr std::array<EditField<S>, 3> fields = {
      Size<S>(100000, Between(1, 1000000), "timeSize"),
      Probability<S>(kEditParameter, "m_pFrom", "from", "pFrom", "start a of the parameter segment of time",
                     &S::m_pFrom, kEnd),
      Probability<S>(kEditSecond, "m_pTo", "to", "pTo", "end b of the segment, exchanged with a when smaller",
                     &S::m_pTo, kEnd),
  };
  return fields;
}

// --- Draws ---

namespace {

// Uniforms of `samples` samples of `size` values with parameter p.
PlannedDrawCount SampleDraws(DunmereMethod method, double p, int size, double samples) {
  // Widened to double before multiplying, because the product can pass the range of int: 100000
  // values in 1900000 samples make 1.9e11.
  const double values = static_cast<double>(std::max(size, 0)) * samples;
  const bool trials = method == DunmereMethod::kBernoulli;
  // A Bernoulli value takes 1/p trials on average, so 100 values at p = 0.25 count as 400 draws;
  // the other methods count one uniform a value, 100. The flag returned beside the count marks the
  // Bernoulli figure as such an average.
  const double draws = trials ? values / p : values;
  constexpr double kMost = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  // The comparison must precede the cast, as converting a double too large for the integer type is
  // undefined; such counts stay at the maximum.
  return {draws >= kMost ? std::numeric_limits<std::uint64_t>::max()
                         : static_cast<std::uint64_t>(std::round(draws)),
          trials};
}

// P-levels tests one hypothesis, Power the 19 inner points of its curve.
constexpr double kPowerHypotheses = 19.0;

}  // namespace

PlannedDrawCount PlannedDraws(const SampleSettings& s) {
  return SampleDraws(MethodOfIndex(s.m_method), s.m_p, s.m_size, 1.0);
}

PlannedDrawCount PlannedDraws(const PLevelsSettings& s) {
  return SampleDraws(MethodOfIndex(s.m_method), s.m_p, s.m_size, std::max(s.m_repeats, 0));
}

PlannedDrawCount PlannedDraws(const PowerSettings& s) {
  // With 1000 repeats of 50 values, the exponential method gives 19 * 1000 * 50 = 950000 draws.
  return SampleDraws(MethodOfIndex(s.m_method), s.m_p, s.m_size, kPowerHypotheses * std::max(s.m_repeats, 0));
}

PlannedDrawCount PlannedDraws(const TimeSettings& s) {
  // Every point times the three methods on one sample each; the points are
  // the same whichever end of the segment comes first.
  PlannedDrawCount count{0, true};
  // The factor 2 covers the exponential and inverse methods, one uniform a value each. At p = 0.5
  // and size 1000, a point adds 2000 + 2000 draws.
  for (int i = 0; i < kTimePoints; ++i)
    count.draws +=
        SampleDraws(DunmereMethod::kBernoulli, TimePoint(s.m_pFrom, s.m_pTo, i), s.m_size, 1.0).draws +
        2 * static_cast<std::uint64_t>(std::max(s.m_size, 0));
  return count;
}
