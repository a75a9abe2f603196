// The "Settings" dialog of Quillet0.2b: all eleven experiment settings at once.
// It only moves and validates values; the document applies them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/fields.h"

// The eleven settings: what the dialog edits, what the document keeps and a
// run takes a copy of. EditFields() is their table, in the order of exchange:
// each value's control, range, command-line option and JSON key.
struct QuilletSettings {
  int m_sampleSize = 0;
  int m_pvCycles = 0;
  int m_nEmp = 0;
  int m_nTh = 0;
  int m_intervals = 0;
  int m_pvIntervals = 0;
  int m_speedCount = 0;
  double m_alpha = 0.0;
  int m_speedStep = 0;
  int m_method = 0;    // 0 "Per max" (GeneratorMax), 1 "Per F^(-1)" (GeneratorF_1)
  int m_chopping = 0;  // 0 "X-hist (classical)" (StacksH), 1 "Quantile-hist" (StacksQ)

  static std::span<const EditField<QuilletSettings>> EditFields();
  bool operator==(const QuilletSettings&) const = default;
};

// The uniforms a run of `mode` (0 sample test, 2 speed test, anything else
// P-Levels) with these settings draws: the count its result notes.
std::uint64_t PlannedDraws(const QuilletSettings& settings, int mode);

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
