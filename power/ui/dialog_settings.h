// The "Settings" dialog of Quillet0.2b: all eleven experiment settings at once.
// It only moves and validates values; the document applies them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/fields.h"
#include "power/document/quillet_settings.h"

// Template 130, "Settings".
class DialogSettings : public DialogLogic, public QuilletSettings {
 public:
  // Control ids of template 130.
  enum : int {
    kSampleSize = 1000,
    kPvCycles = 1001,
    kNEmp = 1002,
    kNTh = 1003,
    kPvIntervals = 1004,
    kSpeedCount = 1005,
    kAlpha = 1006,
    kSpeedStep = 1007,
    kIntervals = 1008,
    kPerMax = 1009,
    kPerInverse = 1010,
    kEqualWidth = 1011,
    kQuantile = 1012,
  };

  DialogSettings() = default;

  static const DialogTemplate& Resource();
  const DialogTemplate& Template() const override { return Resource(); }
  // Each read is followed by its range check.
  void DoDataExchange(DataExchange& dx) override;
  std::vector<const FieldRow*> Fields() const override { return RowsOf(EditFields()); }
  // Whether the run that OK starts will pass the generator's period.
  std::string Note(const Controls& controls) const override;

  // The display whose experiment OK runs again (the document's mode).
  int m_runMode = -1;
};
