/*
 * Lays out the four parameter dialogs and moves their values between the edit controls and the
 * settings each dialog carries. A dialog's Resource builds its template once, and its
 * DoDataExchange walks the settings' field table while a PassGuard holds m_exchanging set, so that
 * the change handler ignores notifications raised by the pass itself. Generate sample, P-levels
 * and Power exchange all fields before checking ranges; Time checks each field right after
 * exchanging it. ParameterDialogs hands out one factory per dialog.
 */
#include "geometric/ui/dialogs.h"

#include <memory>
#include <type_traits>

namespace {

constexpr unsigned kEditFlags = kBorder | kAutoHScroll | kTabStop;

ControlTemplate Ok(int x, int y, int w) {
  return {kIdOk, ControlKind::DefaultButton, "OK", x, y, w, 14, kTabStop};
}
ControlTemplate Cancel(int x, int y, int w) {
  return {kIdCancel, ControlKind::Button, "Cancel", x, y, w, 14, kTabStop};
}
// Only the first radio button of a dialog is given kGroup, which makes the buttons after it
// alternatives of one group.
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
  // Adds one unit to some positions for Power: the inverse-function button sits at y 55 for
  // P-levels and at 56 for Power.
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

template <class S>
const EditField<S>& Field(int id) {
  // id must name a row of S's table, since the lookup result is dereferenced at once.
  return *FindField(S::EditFields(), id);
}

// Marks a data-exchange pass, so that the change notifications the pass
// causes by writing the fields do not start the change handler.
class PassGuard {
 public:
  // Keeps the flag's earlier value before setting it, so that a pass nested in another leaves the
  // flag set when it ends.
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
  // The checks follow this list, not the table's order, so the list decides which field is checked
  // first.
  for (int id : {kEditParameter, kEditSecond, kEditRepeats, kEditSize}) Field<S>(id).CheckRange(dx, d);
}

}  // namespace

// --- Generate sample ---

const DialogTemplate& CDialparam::Resource() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const DialogTemplate t{SampleSettings::kCaption,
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

void CDialparam::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  SampleSettings& s = *this;
  for (const EditField<SampleSettings>& field : EditFields()) field.Exchange(dx, s);
  Field<SampleSettings>(kEditSize).CheckRange(dx, s);
  Field<SampleSettings>(kEditParameter).CheckRange(dx, s);
}

// --- P-levels and Power ---

template <class Settings>
const DialogTemplate& RepeatsDialog<Settings>::Resource() {
  // Each instantiation has a static of its own, so P-levels and Power keep separate templates.
  static const DialogTemplate t =
      RepeatsTemplate(Settings::kCaption, std::is_same_v<Settings, PowerSettings>);
  return t;
}

template <class Settings>
void RepeatsDialog<Settings>::DoDataExchange(DataExchange& dx) {
  // this-> is needed because the base class depends on the template parameter, and its members are
  // not found by plain name.
  const PassGuard guard(this->m_exchanging);
  // Settings is named explicitly: deduced from *this, S would be the dialog type instead of the
  // settings type.
  ExchangeRepeats<Settings>(dx, *this);
}

// These match the header's extern template lines. The member bodies are defined here, so another
// settings type needs a line in both places.
template class RepeatsDialog<PLevelsSettings>;
template class RepeatsDialog<PowerSettings>;

// --- Time ---

const DialogTemplate& CDialtime::Resource() {
  static const DialogTemplate t{TimeSettings::kCaption,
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

void CDialtime::DoDataExchange(DataExchange& dx) {
  const PassGuard guard(m_exchanging);
  TimeSettings& s = *this;
  // Each read is followed by its own check.
  for (const EditField<TimeSettings>& field : EditFields()) {
    field.Exchange(dx, s);
    field.CheckRange(dx, s);
  }
}

namespace {

// Reads the Settings alias of the concrete dialog, which is why each dialog class declares one;
// the new dialog is returned as its ParameterDialog base.
template <class Dialog>
std::unique_ptr<ParameterDialog<typename Dialog::Settings>> Make() {
  return std::make_unique<Dialog>();
}

}  // namespace

DunmereDialogs ParameterDialogs() {
  return {&Make<CDialparam>, &Make<CDialplev>, &Make<CDialpower>, &Make<CDialtime>};
}
