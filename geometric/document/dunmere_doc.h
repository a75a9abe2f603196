// The one document of Dunmere: the settings and latest results of its four
// experiments, and the commands that run them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "geometric/model/frequencies.h"
#include "geometric/model/repeats.h"
#include "geometric/model/timing.h"
#include "platform/document.h"

class RunControl;

// Commands of the menu and the toolbar.
inline constexpr int ID_GENERATE_SAMPLE = 32772;
inline constexpr int ID_P_LEVELS = 32775;
inline constexpr int ID_POWER = 32782;
inline constexpr int ID_TIME = 32783;

class CDunmereDoc : public Document {
 public:
  // Which display the view shows.
  enum Mode { ModeNone = 0, ModeSample = 1, ModePLevels = 2, ModePower = 3, ModeTime = 4 };
  static constexpr int kTimePoints = ::kTimePoints;

  explicit CDunmereDoc(Host& host);
  ~CDunmereDoc() override;

  bool OnCommand(int id) override;
  // New reuses the document: settings, results and the display stay.
  bool OnNewDocument() override;

  void OnGenerateSample();
  void OnPLevels();
  void OnPower();
  void OnTime();

  // Read by the view and the command line; changed only by the handlers.
  std::unique_ptr<Frequencies> m_freq;
  std::unique_ptr<Repeats> m_plev;
  std::unique_ptr<Repeats> m_power;
  int m_mode = ModeNone;
  int m_method = 0;
  int m_timeSize = 100000;
  double m_pFrom = 0.01;
  double m_pTo = 0.2;
  int m_timeMax = 0;
  double m_timeBernulli[kTimePoints] = {};
  double m_timeExp[kTimePoints] = {};
  double m_timeInvF[kTimePoints] = {};
  // Uniforms the last completed experiment drew; a cancelled one leaves it.
  std::uint64_t m_draws = 0;
  std::uint64_t Draws() const override { return m_draws; }
  bool HasDisplay() const override { return m_mode != ModeNone; }

  // The random state the run on display started from.
  std::uint32_t m_seed = 0;

  // After an experiment file put the settings and results back: a repaint.
  void Restored();

 private:
  // Host::RunJob; a completed run records the state it started from.
  bool Job(const std::function<void(RunControl&)>& job);
};
