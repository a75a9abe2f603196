// The one document of Dunmere: the confirmed settings and the latest results
// of its four experiments, and the commands that run them. The settings are
// kept apart from the results: OK stores the settings, a completed run
// stores its result, a cancelled run leaves the results and the display as
// they were.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/run_watch.h"
#include "geometric/document/dunmere_experiments.h"
#include "geometric/model/sample_steps.h"
#include "platform/document.h"

// Commands of the menu and the toolbar.
inline constexpr int ID_GENERATE_SAMPLE = 32772;
inline constexpr int ID_P_LEVELS = 32775;
inline constexpr int ID_POWER = 32782;
inline constexpr int ID_TIME = 32783;
// Ours: Generate sample value by value.
inline constexpr int ID_STEP_SAMPLE = 32930;

// The settings of the four experiments as OK stored them last.
struct DunmereSettings {
  SampleSettings sample;
  PLevelsSettings pLevels;
  PowerSettings power;
  TimeSettings time;
  bool operator==(const DunmereSettings&) const = default;
};

// The settings that records on display were run with: the sample's method,
// the records' own settings, and the time segment.
DunmereSettings ShownSettings(int method, const Frequencies& freq, const Repeats& plev, const Repeats& power,
                              const TimeSettings& time);

class CDunmereDoc : public Document {
 public:
  // Which display the view shows.
  enum Mode { ModeNone = 0, ModeSample = 1, ModePLevels = 2, ModePower = 3, ModeTime = 4 };
  static constexpr int kTimePoints = ::kTimePoints;

  explicit CDunmereDoc(Host& host);
  // With the parameter dialogs its commands show (the program's, ParameterDialogs()).
  CDunmereDoc(Host& host, const DunmereDialogs& dialogs);
  ~CDunmereDoc() override;

  bool OnCommand(int id) override;

  // Each shows its dialog with the confirmed settings; OK confirms the
  // dialog's values and runs the experiment.
  void OnGenerateSample();
  void OnPLevels();
  void OnPower();
  void OnTime();

  // What OK does: the settings become the ones the next dialog offers and
  // the next run takes, even when that run is then cancelled.
  void Confirm(const SampleSettings& settings) { m_settings.sample = settings; }
  void Confirm(const PLevelsSettings& settings) { m_settings.pLevels = settings; }
  void Confirm(const PowerSettings& settings) { m_settings.power = settings; }
  void Confirm(const TimeSettings& settings) { m_settings.time = Ordered(settings); }
  // Each runs its experiment with the confirmed settings; only a completed
  // run sets the mode, stores its result and repaints.
  void RunSample();
  void RunPLevels();
  void RunPower();
  void RunTime();

  DunmereSettings m_settings;

  // The results on display, each with the settings it was run with; the
  // view reads them. Written by the runs and by the experiment file.
  std::unique_ptr<Frequencies> m_freq;
  std::unique_ptr<Repeats> m_plev;
  std::unique_ptr<Repeats> m_power;
  int m_mode = ModeNone;
  int m_method = 0;         // of the sample in m_freq
  int m_timeSize = 100000;  // of the times below
  double m_pFrom = 0.01;
  double m_pTo = 0.2;
  double m_timeMax = 0;  // milliseconds
  double m_timeBernulli[kTimePoints] = {};
  double m_timeExp[kTimePoints] = {};
  double m_timeInvF[kTimePoints] = {};
  // Uniforms the last completed experiment drew; a cancelled one leaves it.
  std::uint64_t m_draws = 0;
  std::uint64_t Draws() const override { return m_draws; }
  bool HasDisplay() const override { return m_mode != ModeNone; }
  ResultsTable Results() const override;

  // The random state the run on display started from.
  std::uint32_t m_seed = 0;

  // After an experiment file put the settings and results back: a repaint.
  void Restored();

  // True while the display shows a run still going: its first samples or
  // points, or a sample drawn step by step.
  bool Provisional() const override;

  // Generate sample step by step: its dialog, then the sample drawn value by
  // value from the random state, the display showing the values so far.
  void OnStepSample();
  void StartSteps();
  bool Stepping() const override { return steps_ != nullptr; }
  void Step(int values) override;
  std::string StepLine() const override;
  // The rest at once: the display of the finished sample, as RunSample gives it.
  void FinishSteps();
  // Leaves the sample unfinished: the display before it comes back, and the
  // random state goes on after the last value drawn.
  void StopSteps();

 private:
  // A watched run's display so far, from its watch: the first call keeps the
  // display it replaces, EndSoFar puts that back (a completed run's result
  // then replaces it as before).
  struct Display;
  void KeepDisplay();
  bool ShowSoFar(const SampleSettings& settings, const RunWatch::Snapshot& soFar);
  bool ShowSoFar(const PLevelsSettings& settings, const RunWatch::Snapshot& soFar);
  bool ShowSoFar(const PowerSettings& settings, const RunWatch::Snapshot& soFar);
  bool ShowSoFar(const TimeSettings& settings, const RunWatch::Snapshot& soFar);
  bool EndSoFar();  // true when a display so far was put back
  void SetTimes(int size, double from, double to, const TimingResult& times);
  std::unique_ptr<Display> before_;
  // A command's dialog, with the confirmed settings; true when OK confirmed
  // its values.
  template <class Settings>
  bool Ask(DunmereDialogs::Make<Settings> make, const Settings& confirmed);
  DunmereDialogs dialogs_;
  std::unique_ptr<SampleSteps> steps_;
  std::uint32_t stepsSeed_ = 0;
  std::string stepLine_;

  // Runs an experiment inside Host::RunJob; the result when it completed,
  // and then the random state it started from is recorded.
  template <class Settings,
            class Result = decltype(Run(std::declval<const Settings&>(), std::declval<RunControl&>()))>
  std::optional<Result> Job(const Settings& settings);
  // P-levels or Power: a completed run's record replaces `record`.
  template <class Settings>
  void RunRepeats(const Settings& settings, Mode mode, Repeats& record);
};
