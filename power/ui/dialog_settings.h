// The "Settings" dialog of Quillet0.2b: all eleven experiment settings at once.
// It only moves and validates values; the document applies them.
#pragma once

#include <string>
#include <vector>

#include "platform/fields.h"
#include "power/document/quillet_settings.h"

// Template 130, "Settings".
class DialogSettings : public QuilletSettingsDialog {
 public:
  DialogSettings() = default;

  static const DialogTemplate& Resource();
  const DialogTemplate& Template() const override { return Resource(); }
  // Each read is followed by its range check.
  void DoDataExchange(DataExchange& dx) override;
  std::vector<const FieldRow*> Fields() const override { return RowsOf(EditFields()); }
  // Whether the run that OK starts will pass the generator's period.
  std::string Note(const Controls& controls) const override;
};
