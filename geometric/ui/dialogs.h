// The four parameter dialogs of Dunmere. Each keeps its values in range in two
// ways: every completed entry in a field (the field left, Enter, or OK) is
// followed by a read of all fields, a clamp of the edited one and a rewrite
// of all; and OK accepts only values that parse and lie in their validation
// ranges.
#pragma once

#include <span>

#include "platform/fields.h"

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

// What the four dialogs share: the template is Dialog::Resource(); the field
// table Dialog::EditFields() holds every range the dialog checks and keeps;
// a completed entry (the field left, Enter, or OK) reads all fields (a
// failure shows its message and the handler carries on), clamps the edited
// one by its row and writes all back.
template <class Dialog>
class DunmereDialog : public DialogLogic {
 public:
  const DialogTemplate& Template() const override { return Dialog::Resource(); }
  void OnEditChange(int id, Controls& controls) override {
    if (m_exchanging) return;
    auto& dialog = static_cast<Dialog&>(*this);
    for (const EditField<Dialog>& field : Dialog::EditFields()) {
      if (field.id != id || !field.IsEdit()) continue;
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
