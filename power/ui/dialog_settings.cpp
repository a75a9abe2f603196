/*
 * Lays out the settings dialog and moves its values between the controls and the settings. The
 * layout is a constant table, while the values go through the rows of EditFields(), used by both
 * the exchange pass and the note. The dialog is itself a settings object: DoDataExchange works on
 * its own values, whereas Note reads the controls into a copy and leaves them alone.
 */
#include "power/ui/dialog_settings.h"

#include <optional>

#include "common/uniform.h"

namespace {

constexpr unsigned kEditFlags = kBorder | kAutoHScroll | kTabStop;

ControlTemplate Edit(int id, int x, int y, int w) {
  return {id, ControlKind::Edit, "", x, y, w, 12, kEditFlags};
}

// kGroup on a label also closes the radio group before it: by the Windows convention a group runs
// until the next control that carries the flag, and label 1015 is the first such control after the
// two "Chopping method" buttons.
ControlTemplate Label(int id, const char* text, int x, int y, int w, int h) {
  return {id, ControlKind::Label, text, x, y, w, h, kGroup};
}

ControlTemplate Group(int id, const char* text, int x, int y, int w, int h) {
  return {id, ControlKind::GroupBox, text, x, y, w, h, 0};
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const DialogTemplate& DialogSettings::Resource() {
  static const DialogTemplate t{
      "Settings",
      383,
      204,
      "MS Shell Dlg",
      8,
      {
          {kIdOk, ControlKind::DefaultButton, "OK", 305, 13, 50, 14, kTabStop},
          {kIdCancel, ControlKind::Button, "Cancel", 305, 37, 50, 14, kTabStop},
          Edit(kSampleSize, 42, 37, 42),
          Edit(kPvCycles, 199, 60, 41),
          Edit(kNEmp, 42, 72, 42),
          Edit(kNTh, 42, 104, 42),
          Edit(kPvIntervals, 199, 30, 41),
          Edit(kSpeedCount, 199, 138, 41),
          Edit(kAlpha, 199, 87, 41),
          Edit(kSpeedStep, 199, 170, 41),
          Edit(kIntervals, 42, 139, 42),
          {kPerMax, ControlKind::AutoRadio, "Per max", 309, 73, 42, 10, kGroup},
          {kPerInverse, ControlKind::AutoRadio, "Per F^(-1)", 309, 86, 50, 10, 0},
          {kEqualWidth, ControlKind::AutoRadio, "X-hist (classical)", 303, 134, 67, 10, kGroup},
          {kQuantile, ControlKind::AutoRadio, "Quantile-hist", 303, 145, 57, 10, 0},
          Group(1013, "Mod. method", 297, 60, 68, 42),
          Group(1014, "Chopping method", 291, 121, 78, 41),
          Label(1015, "Sample size:", 25, 22, 61, 10),
          Label(1016, "Num of cicles for p-v counting:", 172, 47, 98, 8),
          Label(1017, "N_emp:", 25, 59, 26, 8),
          Label(1018, "N_th:", 25, 95, 19, 8),
          Label(1019, "Preferred num of hist. intervals:", 25, 127, 104, 8),
          Label(1020, "Num of p-value intevals:", 172, 17, 79, 8),
          Label(1021, "Num of generetions in speedtest:", 172, 126, 108, 8),
          Label(1022, "Step of speedtest:", 172, 155, 61, 8),
          Group(kIdStatic, "Sample parametres", 16, 10, 129, 151),
          Label(1024, "Sign. level:", 172, 76, 36, 8),
          Group(kIdStatic, "Speedtest parametres", 153, 111, 129, 83),
          Group(kIdStatic, "P-value parametres", 153, 8, 123, 98),
      }};
  return t;
}

// One order for both directions; each range test follows its read, so the
// first failing step stops the pass with the focus on its own control.
void DialogSettings::DoDataExchange(DataExchange& dx) {
  QuilletSettings& s = *this;
  for (const EditField<QuilletSettings>& field : EditFields()) {
    field.Exchange(dx, s);
    field.CheckRange(dx, s);
  }
}

// The estimate needs a full set of values, so when ReadFields yields none the note is empty.
// m_runMode is taken from the dialog and not from the copy.
std::string DialogSettings::Note(const Controls& controls) const {
  const std::optional<QuilletSettings> s = ReadFields(EditFields(), controls, QuilletSettings(*this));
  return s ? PeriodWarning(PlannedDraws(*s, m_runMode), false) : std::string();
}
