// The four parameter dialogs of Dunmere. Each keeps its values in range in two
// ways: every completed entry in a field (the field left, Enter, or OK) is
// followed by a read of all fields, a clamp of the edited one and a rewrite
// of all; and OK accepts only values that parse and lie in their validation
// ranges.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/document/dunmere_settings.h"
#include "platform/fields.h"

// What the four dialogs share: the template is Dialog::Resource(); the field
// table is the one of its settings;
// a completed entry (the field left, Enter, or OK) reads all fields (a
// failure shows its message and the handler carries on), clamps the edited
// one by its row and writes all back.
template <class Dialog, class Settings>
class DunmereDialog : public ParameterDialog<Settings> {
 public:
  const DialogTemplate& Template() const override { return Dialog::Resource(); }
  bool OnEditChange(int id, Controls& controls) override {
    if (m_exchanging) return true;
    auto& dialog = static_cast<Dialog&>(*this);
    for (const EditField<Settings>& field : Dialog::EditFields()) {
      if (field.id != id || !field.IsEdit()) continue;
      const bool read = dialog.UpdateData(controls, true);
      field.ClampMember(dialog);
      dialog.UpdateData(controls, false);
      return read;
    }
    return true;
  }
  std::vector<const FieldRow*> Fields() const override { return RowsOf(Dialog::EditFields()); }
  // Whether the run that OK starts will pass the generator's period.
  std::string Note(const Controls& controls) const override {
    const auto& settings = static_cast<const Settings&>(static_cast<const Dialog&>(*this));
    const std::optional<Settings> s = ReadFields(Dialog::EditFields(), controls, settings);
    if (!s) return {};
    const PlannedDrawCount count = PlannedDraws(*s);
    return PeriodWarning(count.draws, count.expected);
  }

 protected:
  bool m_exchanging = false;  // a pass runs: its own change notifications are ignored
};

// "Generate sample" (template 130).
class CDialparam : public DunmereDialog<CDialparam, SampleSettings> {
 public:
  using Settings = SampleSettings;
  static const DialogTemplate& Resource();
  void DoDataExchange(DataExchange& dx) override;
};

// "P-levels" (template 131) and "Power" (template 133): one layout but for a
// few positions and texts, and one exchange.
template <class Settings>
class RepeatsDialog : public DunmereDialog<RepeatsDialog<Settings>, Settings> {
 public:
  static const DialogTemplate& Resource();
  void DoDataExchange(DataExchange& dx) override;
};
extern template class RepeatsDialog<PLevelsSettings>;
extern template class RepeatsDialog<PowerSettings>;

// "P-levels". The document's values replace the 1000 repeats it is
// constructed with.
class CDialplev : public RepeatsDialog<PLevelsSettings> {
 public:
  using Settings = PLevelsSettings;
  CDialplev() { m_repeats = 1000; }
};

// "Power".
class CDialpower : public RepeatsDialog<PowerSettings> {
 public:
  using Settings = PowerSettings;
};

// "Time" (template 134).
class CDialtime : public DunmereDialog<CDialtime, TimeSettings> {
 public:
  using Settings = TimeSettings;
  static const DialogTemplate& Resource();
  void DoDataExchange(DataExchange& dx) override;
};

// The four as the document takes them.
DunmereDialogs ParameterDialogs();
