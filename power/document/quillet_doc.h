// The one document of Quillet0.2b: the eleven settings, the current generator
// and cells, and the results the view paints. Commands arrive through
// OnCommand; every experiment computes into a result of its own inside
// Host::RunJob and the document takes it over only when the run completes.
// The settings OK confirmed (the QuilletSettings members) are kept apart from
// the settings of the run on display (m_shown, which the view reads), so a
// cancelled run loses neither the one nor the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/run_watch.h"
#include "platform/document.h"
#include "power/document/chart_layout.h"
#include "power/document/quillet_experiments.h"
#include "power/document/quillet_settings.h"
#include "power/model/bar_series.h"

// Command ids of the Model menu and the toolbar, which send different ids.
namespace quillet_command {
inline constexpr int kMenuSampleTest = 32780;
inline constexpr int kMenuPLevels = 32781;
inline constexpr int kMenuSpeedtest = 32782;
inline constexpr int kMenuSettings = 32783;
inline constexpr int kToolSampleTest = 32776;
inline constexpr int kToolPLevels = 32779;
inline constexpr int kToolSpeedtest = 32778;
inline constexpr int kToolSettings = 32775;
}  // namespace quillet_command

// Window titles.
inline constexpr const char* kQuilletTitle = "Quillet " SIM_VERSION;
inline constexpr const char* kSampleTestTitle = "Sample test - Quillet " SIM_VERSION;
inline constexpr const char* kPLevelsTitle = "P-Levels - Quillet " SIM_VERSION;
inline constexpr const char* kSpeedtestTitle = "Speedtest - Quillet " SIM_VERSION;
// The title of the window showing a display of `mode` (none: the program's).
const char* TitleOf(int mode);

// The eleven settings are the members of QuilletSettings, named as the
// dialog's; the document starts from kDefaultSettings.
class CQuillet02bDoc : public Document, public QuilletSettings {
 public:
  static constexpr QuilletSettings kDefaultSettings{100, 1000, 5, 5, 10, 50, 1000000, 0.2, 2, 0, 0};

  explicit CQuillet02bDoc(Host& host);
  // With the settings dialog it keeps (the program's DialogSettings); without
  // one, Settings is a dialog cancelled.
  CQuillet02bDoc(Host& host, std::unique_ptr<QuilletSettingsDialog> settingsDlg);
  ~CQuillet02bDoc() override;

  bool OnCommand(int id) override;

  void OnSampleTest();
  void OnPLevels();
  void OnSpeedtest();
  void OnSettings();

  // What OK does: the settings become the ones the next dialog offers and
  // the next run takes, even when that run is then cancelled.
  void Confirm(const QuilletSettings& settings) { static_cast<QuilletSettings&>(*this) = settings; }
  // Fresh generator and cells from the settings.
  void RebuildModel();
  // Runs the experiment of m_mode with the settings; false when the run was
  // cancelled, and the results and display are then as they were before.
  bool RunExperiment();

  const QuilletSettings& Settings() const { return *this; }
  // The settings of the run on display: what the captions and the exported
  // data name. A completed run sets them to the settings it took.
  QuilletSettings m_shown = kDefaultSettings;

  ChartFrame m_frame{1.0, 1.0};
  int m_df = 0;
  double m_chi2 = 0.0;
  double m_pValue = 0.0;
  double m_rejectRate = -1.0;
  // What the view draws.
  enum Mode { ModeNone = -1, ModeSampleTest = 0, ModePLevels = 1, ModeSpeedTest = 2 };
  int m_mode = ModeNone;
  std::unique_ptr<Generator> m_generator;
  std::unique_ptr<Stacks> m_stacks;
  BarSeries m_theory;
  BarSeries m_sample;
  BarSeries m_pvDist;
  BarSeries m_speedMax;
  BarSeries m_speedInv;
  std::unique_ptr<QuilletSettingsDialog> m_settingsDlg;
  // Uniforms the last completed experiment drew; a cancelled one leaves it.
  std::uint64_t m_draws = 0;
  std::uint64_t Draws() const override { return m_draws; }
  bool HasDisplay() const override { return m_mode != ModeNone; }
  ResultsTable Results() const override;

  // True while the display shows a run still going: its first tests or timings.
  bool Provisional() const override;

  // The random state the run on display started from.
  std::uint32_t m_seed = 0;

  // The text of the merge refusal of the last run, empty when it merged.
  const std::string& LastRefusal() const { return lastRefusal_; }

  // After an experiment file put the settings and results back: fresh
  // generator and cells, the title of the mode, the refusal of the saved
  // run, and a repaint.
  void Restored(const std::string& refusal);

 private:
  // Runs the experiment of `mode` (0, 2, anything else P-Levels) with the
  // settings; on success records the mode, the settings shown and the
  // result, and after Settings (`rebuild`) fresh generator and cells. A
  // cancelled run puts back the title the window had.
  bool Run(int mode, bool rebuild);
  // Run's speed test, with the settings and the state it starts from.
  bool RunSpeedTestMode(const QuilletSettings& s, std::uint32_t seed, bool rebuild);
  void SetTitle(const std::string& title);
  // An experiment command: run the mode's experiment, repaint.
  void RunCommand(int mode);

  // A watched run's display so far: the first call keeps the display it
  // replaces, EndSoFar puts that back (the result of a completed run then
  // replaces it as before).
  struct Display;
  void ShowSoFar(int mode, const QuilletSettings& settings, const RunWatch::Snapshot& soFar);
  bool EndSoFar();  // true when a display so far was put back
  std::unique_ptr<Display> before_;

  std::string title_;  // the last title this document set
  std::string lastRefusal_;
};
