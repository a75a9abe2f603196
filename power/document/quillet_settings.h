// The settings of Quillet0.2b's experiments, which the command line and the
// experiment file read without any dialog.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dialog.h"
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

// The "Settings" dialog (template 130) as the document keeps it: the settings
// it offers and OK confirms, and the display whose experiment OK runs again
// (the document's mode). Its template and checks are the dialog's own.
class QuilletSettingsDialog : public DialogLogic, public QuilletSettings {
 public:
  // Control ids of template 130, from 1000 in this order, which the rows of
  // EditFields() name.
  enum : int {
    kSampleSize = 1000,
    kPvCycles,
    kNEmp,
    kNTh,
    kPvIntervals,
    kSpeedCount,
    kAlpha,
    kSpeedStep,
    kIntervals,
    kPerMax,
    kPerInverse,
    kEqualWidth,
    kQuantile,
  };

  int m_runMode = -1;
};
