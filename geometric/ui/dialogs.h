// The four parameter dialogs of Dunmere. Each keeps its values in range in two
// ways: every completed entry in a field (the field left, Enter, or OK) is
// followed by a read of all fields, a clamp of the edited one and a rewrite
// of all; and OK accepts only values that parse and lie in their validation
// ranges.
#pragma once

#include <optional>
#include <span>

#include "platform/dialog.h"

// Control ids shared by the four templates.
enum DunmereControlId : int {
  kRadioBernoulli = 1000,
  kRadioExponential = 1001,
  kRadioInverse = 1007,
  kEditParameter = 1002,  // p; a in Time
  kEditSize = 1003,
  kEditSecond = 1004,  // pHyp in P-levels, alpha in Power, b in Time
  kEditRepeats = 1005,
};

// What the change handler makes of the value just read from an edit field:
// a value within [min, max] (a bound left out where it is not inclusive) is
// kept, one below becomes belowTo, one above becomes aboveTo.
struct FieldClamp {
  double min;
  bool minInclusive;
  double max;
  bool maxInclusive;
  double belowTo;
  double aboveTo;

  // A value is judged, and kept, as its field will show it: the 15-digit
  // write-back can round a value just below an open bound onto it
  // (0.9999999999999999 shows as 1), and OK reads what the field shows.
  static double AsShown(double value) {
    const std::optional<double> shown = ScanDouble(FormatDouble(value));
    return shown ? *shown : value;
  }
  bool Keeps(double value) const {
    value = AsShown(value);
    return (minInclusive ? value >= min : value > min) && (maxInclusive ? value <= max : value < max);
  }
  double Apply(double value) const {
    const double shown = AsShown(value);
    if (minInclusive ? shown < min : shown <= min) return belowTo;
    if (maxInclusive ? shown > max : shown >= max) return aboveTo;
    return shown;
  }
};

enum class FieldType { Int, Double };

// One edit field of a dialog, for the change handler and for front ends that
// take the values as text: the command line refuses a value that OK would
// refuse or that the change handler would alter.
template <class Dialog>
struct EditField {
  int id;
  const char* member;  // the member's name, e.g. "m_pHyp"
  FieldType type;
  int Dialog::*intMember;        // set for an Int field
  double Dialog::*doubleMember;  // set for a Double field
  double validMin, validMax;     // OK accepts [validMin, validMax]
  FieldClamp clamp;

  double Value(const Dialog& d) const { return type == FieldType::Int ? d.*intMember : d.*doubleMember; }
  void ClampMember(Dialog& d) const {
    if (type == FieldType::Int)
      d.*intMember = static_cast<int>(clamp.Apply(d.*intMember));
    else
      d.*doubleMember = clamp.Apply(d.*doubleMember);
  }
  // Whether a confirmed value would come through unchanged.
  bool Accepts(double value) const { return value >= validMin && value <= validMax && clamp.Keeps(value); }
};

// What the four dialogs share: the template is Dialog::Resource(), and a
// completed entry reads all fields (a failure shows its message and the handler
// carries on), clamps the edited one by Dialog::EditFields() and writes all
// back.
template <class Dialog>
class DunmereDialog : public DialogLogic {
 public:
  const DialogTemplate& Template() const override { return Dialog::Resource(); }
  void OnEditChange(int id, Controls& controls) override {
    if (m_exchanging) return;
    auto& dialog = static_cast<Dialog&>(*this);
    for (const EditField<Dialog>& field : Dialog::EditFields()) {
      if (field.id != id) continue;
      dialog.UpdateData(controls, true);
      field.ClampMember(dialog);
      dialog.UpdateData(controls, false);
      return;
    }
  }

 protected:
  bool m_exchanging = false;  // a pass runs: its own change notifications are ignored
};

// "Generate sample".
class CDialparam : public DunmereDialog<CDialparam> {
 public:
  static constexpr int IDD = 130;
  static const DialogTemplate& Resource();
  static std::span<const EditField<CDialparam>> EditFields();
  void DoDataExchange(DataExchange& dx) override;

  int m_method = 0;  // sampler kind: 0 Bernoulli, 1 exponential, 2 inverse function
  double m_p = 0.5;
  int m_size = 100;
};

// "P-levels".
class CDialplev : public DunmereDialog<CDialplev> {
 public:
  static constexpr int IDD = 131;
  static const DialogTemplate& Resource();
  static std::span<const EditField<CDialplev>> EditFields();
  void DoDataExchange(DataExchange& dx) override;

  int m_method = 0;
  double m_p = 0.5;
  int m_size = 100;
  double m_pHyp = 0.5;
  int m_repeats = 1000;
};

// "Power".
class CDialpower : public DunmereDialog<CDialpower> {
 public:
  static constexpr int IDD = 133;
  static const DialogTemplate& Resource();
  static std::span<const EditField<CDialpower>> EditFields();
  void DoDataExchange(DataExchange& dx) override;

  int m_method = 0;
  double m_p = 0.5;
  int m_size = 100;
  double m_alpha = 0.05;
  int m_repeats = 100;
};

// "Time": the sample size and the segment [a, b] of parameters.
class CDialtime : public DunmereDialog<CDialtime> {
 public:
  static constexpr int IDD = 134;
  static const DialogTemplate& Resource();
  static std::span<const EditField<CDialtime>> EditFields();
  void DoDataExchange(DataExchange& dx) override;

  // The document fills all three before showing; zero keeps them defined.
  int m_size = 0;
  double m_pFrom = 0.0;
  double m_pTo = 0.0;
};
