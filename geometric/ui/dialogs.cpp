#include "geometric/ui/dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "geometric/model/methods.h"
#include "geometric/model/timing.h"

namespace {

constexpr unsigned kEditFlags = kBorder | kAutoHScroll | kTabStop;

ControlTemplate Ok(int x, int y, int w) {
  return {kIdOk, ControlKind::DefaultButton, "OK", x, y, w, 14, kTabStop};
}
ControlTemplate Cancel(int x, int y, int w) {
  return {kIdCancel, ControlKind::Button, "Cancel", x, y, w, 14, kTabStop};
}
ControlTemplate Radio(int id, const char* text, int x, int y, int w, unsigned flags = 0) {
  return {id, ControlKind::AutoRadio, text, x, y, w, 10, flags};
}
ControlTemplate Edit(int id, int x, int y, int w) {
  return {id, ControlKind::Edit, "", x, y, w, 14, kEditFlags};
}
ControlTemplate Group(const char* text, int x, int y, int w, int h) {
  return {kIdStatic, ControlKind::GroupBox, text, x, y, w, h, 0};
}

// Dialogs 131 and 133 share their layout up to a few positions and texts.
DialogTemplate RepeatsTemplate(const char* caption, bool power) {
  const int d = power ? 1 : 0;
  return {caption,
          181,
          190,
          "MS Shell Dlg",
          8,
          {
              Ok(47, 164, 37),
              Cancel(99, 164, 37),
              Radio(kRadioBernoulli, "Bernoulli", 47, 41, 43, kGroup),
              Radio(kRadioExponential, "Exponential", 93, 42, 53),
              Radio(kRadioInverse, "Inverse function", 47, 55 + d, power ? 84 : 70),
              Edit(kEditParameter, 43, power ? 84 : 82, 40),
              Edit(kEditSize, 97, power ? 84 : 82, 40),
              Edit(kEditSecond, 43, 132, 40),
              Edit(kEditRepeats, 98, 132, 40),
              Group("Method", 29, 30, 119, 40 + d),
              Group("Parameter and Size", 29, 72 + d, 117, 29),
              Group("Sample", 17, 17, 146, 88),
              Group(power ? "Power" : "Hypothesis", 18, 110, 146, 48),
              Group(power ? "S. Level and Quantity" : "Parameter and Size", 29, 122, 121, 29),
          }};
}

constexpr FieldClamp Between(double smallest, double largest) {
  return FieldClamp::Between(smallest, largest);
}

// The rows the dialogs share. OK checks integers from 0 and numbers within
// [0, 1]; the change handler keeps less.
constexpr int kMethodIds[] = {kRadioBernoulli, kRadioExponential, kRadioInverse};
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

template <class S>
constexpr EditField<S> Size(int validMax, FieldClamp clamp, const char* key = "sampleSize") {
  return IntField<S>(kEditSize, "m_size", "size", key, kMeaningSize, &S::m_size, 0, validMax, clamp);
}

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

template <class S>
const EditField<S>& Field(int id) {
  return *FindField(S::EditFields(), id);
}

// Marks a data-exchange pass, so that the change notifications the pass
// causes by writing the fields do not start the change handler.
class PassGuard {
 public:
  explicit PassGuard(bool& flag) : flag_(flag), outer_(flag) { flag_ = true; }
  ~PassGuard() { flag_ = outer_; }
  PassGuard(const PassGuard&) = delete;
  PassGuard& operator=(const PassGuard&) = delete;

 private:
  bool& flag_;
  bool outer_;
};

// The one routine of P-levels and Power, which differ in their second double
// (pHyp or alpha): all reads first, then the tests.
template <class S>
void ExchangeRepeats(DataExchange& dx, S& d) {
  for (const EditField<S>& field : S::EditFields()) field.Exchange(dx, d);
  for (int id : {kEditParameter, kEditSecond, kEditRepeats, kEditSize}) Field<S>(id).CheckRange(dx, d);
}

}  // namespace

// --- Generate sample ---

const DialogTemplate& CDialparam::Resource() {
  static const DialogTemplate t{"Generate sample",
                                165,
                                127,
                                "MS Shell Dlg",
                                8,
                                {
                                    Ok(27, 98, 50),
                                    Cancel(86, 98, 50),
                                    Radio(kRadioBernoulli, "Bernoulli", 33, 27, 43, kGroup),
                                    Radio(kRadioExponential, "Exponential", 80, 27, 53),
                                    Radio(kRadioInverse, "Inverse function", 33, 41, 72),
                                    Edit(kEditParameter, 39, 69, 40),
                                    Edit(kEditSize, 87, 69, 40),
                                    Group("Parameter and Size", 31, 57, 103, 32),
                                    Group("Method", 22, 16, 121, 78),
                                }};
  return t;
}

std::span<const EditField<SampleSettings>> SampleSettings::EditFields() {
  using S = SampleSettings;
  static constexpr std::array<EditField<S>, 3> fields = {
      Method<S>(),
      Probability<S>(kEditParameter, "m_p", "p", "p", kMeaningP, &S::m_p, Between(0.0001, 1.0)),
      Size<S>(1000000, Between(1, 1000000)),
  };
  return fields;
}

void CDialparam::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  SampleSettings& s = *this;
  for (const EditField<SampleSettings>& field : EditFields()) field.Exchange(dx, s);
  Field<SampleSettings>(kEditSize).CheckRange(dx, s);
  Field<SampleSettings>(kEditParameter).CheckRange(dx, s);
}

// --- P-levels ---

const DialogTemplate& CDialplev::Resource() {
  static const DialogTemplate t = RepeatsTemplate("P-levels", false);
  return t;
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

void CDialplev::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  ExchangeRepeats<PLevelsSettings>(dx, *this);
}

// --- Power ---

const DialogTemplate& CDialpower::Resource() {
  static const DialogTemplate t = RepeatsTemplate("Power", true);
  return t;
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

void CDialpower::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  ExchangeRepeats<PowerSettings>(dx, *this);
}

// --- Time ---

const DialogTemplate& CDialtime::Resource() {
  static const DialogTemplate t{"Time",
                                168,
                                82,
                                "MS Shell Dlg",
                                8,
                                {
                                    Ok(39, 57, 37),
                                    Cancel(82, 57, 37),
                                    Edit(kEditSize, 23, 30, 40),
                                    Group("Sample size", 17, 17, 54, 33),
                                    Edit(kEditParameter, 81, 30, 30),
                                    Edit(kEditSecond, 119, 30, 30),
                                    Group("P-Segment [a, b]", 77, 17, 77, 33),
                                }};
  return t;
}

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

void CDialtime::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  TimeSettings& s = *this;
  // Each read is followed by its own check.
  for (const EditField<TimeSettings>& field : EditFields()) {
    field.Exchange(dx, s);
    field.CheckRange(dx, s);
  }
}

// --- Draws ---

namespace {

// Uniforms of `samples` samples of `size` values with parameter p.
PlannedDrawCount SampleDraws(DunmereMethod method, double p, int size, double samples) {
  const double values = static_cast<double>(std::max(size, 0)) * samples;
  const bool trials = method == DunmereMethod::kBernoulli;
  const double draws = trials ? values / p : values;
  constexpr double kMost = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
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
  return SampleDraws(MethodOfIndex(s.m_method), s.m_p, s.m_size, kPowerHypotheses * std::max(s.m_repeats, 0));
}

PlannedDrawCount PlannedDraws(const TimeSettings& s) {
  // Every point times the three methods on one sample each; the points are
  // the same whichever end of the segment comes first.
  PlannedDrawCount count{0, true};
  for (int i = 0; i < kTimePoints; ++i)
    count.draws +=
        SampleDraws(DunmereMethod::kBernoulli, TimePoint(s.m_pFrom, s.m_pTo, i), s.m_size, 1.0).draws +
        2 * static_cast<std::uint64_t>(std::max(s.m_size, 0));
  return count;
}
