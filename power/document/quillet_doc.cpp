#include "power/document/quillet_doc.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "common/ks_band.h"
#include "common/run_control.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "platform/host.h"
#include "power/model/generator.h"
#include "power/model/stacks.h"

CQuillet02bDoc::CQuillet02bDoc(Host& host)
    : Document(host), QuilletSettings(kDefaultSettings), m_seed(g_randomState) {
  RebuildModel();
}

CQuillet02bDoc::CQuillet02bDoc(Host& host, std::unique_ptr<QuilletSettingsDialog> settingsDlg)
    : CQuillet02bDoc(host) {
  m_settingsDlg = std::move(settingsDlg);
}

CQuillet02bDoc::~CQuillet02bDoc() = default;

const char* TitleOf(int mode) {
  static constexpr const char* kTitles[] = {kSampleTestTitle, kPLevelsTitle, kSpeedtestTitle};
  return mode >= 0 && mode < static_cast<int>(std::size(kTitles)) ? kTitles[mode] : kQuilletTitle;
}

bool CQuillet02bDoc::Provisional() const { return before_ != nullptr; }

bool CQuillet02bDoc::OnCommand(int id) {
  using namespace quillet_command;
  struct Entry {
    int id;
    void (CQuillet02bDoc::*handler)();
  };
  static constexpr Entry kTable[] = {
      {kMenuSampleTest, &CQuillet02bDoc::OnSampleTest}, {kToolSampleTest, &CQuillet02bDoc::OnSampleTest},
      {kMenuPLevels, &CQuillet02bDoc::OnPLevels},       {kToolPLevels, &CQuillet02bDoc::OnPLevels},
      {kMenuSpeedtest, &CQuillet02bDoc::OnSpeedtest},   {kToolSpeedtest, &CQuillet02bDoc::OnSpeedtest},
      {kMenuSettings, &CQuillet02bDoc::OnSettings},     {kToolSettings, &CQuillet02bDoc::OnSettings},
  };
  const auto it =
      std::find_if(std::begin(kTable), std::end(kTable), [id](const Entry& e) { return e.id == id; });
  if (it == std::end(kTable)) return false;
  (this->*(it->handler))();
  return true;
}

void CQuillet02bDoc::OnSampleTest() { RunCommand(0); }
void CQuillet02bDoc::OnPLevels() { RunCommand(1); }
void CQuillet02bDoc::OnSpeedtest() { RunCommand(2); }

void CQuillet02bDoc::RunCommand(int mode) {
  if (Run(mode, false)) host_.UpdateAllViews();
}

void CQuillet02bDoc::OnSettings() {
  if (!m_settingsDlg) return;
  QuilletSettingsDialog& dlg = *m_settingsDlg;
  static_cast<QuilletSettings&>(dlg) = Settings();
  dlg.m_runMode = m_mode;
  if (!host_.RunDialog(dlg)) return;
  Confirm(dlg);
  // The confirmed values reach the display only with the run's result, so a
  // repaint during the run, or a cancelled run, shows the display as it was.
  if (Run(m_mode, true)) host_.UpdateAllViews();
}

void CQuillet02bDoc::RebuildModel() {
  QuilletModel model = ModelOf(*this);
  m_generator = std::move(model.generator);
  m_stacks = std::move(model.stacks);
}

bool CQuillet02bDoc::RunExperiment() { return Run(m_mode, false); }

void CQuillet02bDoc::SetTitle(const std::string& title) {
  title_ = title;
  host_.SetTitle(title);
}

namespace {

// Runs one experiment inside the host's job; false when it was cancelled.
// `show` gets what the run's watch gathered so far, at the host's pace.
template <class Result, class Run>
bool Job(Host& host, Result& out, const Run& run, const QuilletSettings& s,
         const std::function<void(const RunWatch::Snapshot&)>& show = {}) {
  RunWatch watch;
  RunWatch::Snapshot soFar;
  const auto job = [&](RunControl& control) { out = run(s, control); };
  if (!show) return host.RunJob(job) && out.complete;
  return host.WatchJob(job, watch, [&] {
    if (!watch.Take(soFar) || soFar.units == 0) return false;
    show(soFar);
    return true;
  }) && out.complete;
}

}  // namespace

// What a run shows before its end replaces, so that a cancel can put it back.
struct CQuillet02bDoc::Display {
  int mode;
  QuilletSettings shown;
  ChartFrame frame;
  double rejectRate;
  BarSeries pvDist, speedMax, speedInv;
};

void CQuillet02bDoc::ShowSoFar(int mode, const QuilletSettings& s, const RunWatch::Snapshot& soFar) {
  if (!before_)
    before_ = std::make_unique<Display>(
        Display{m_mode, m_shown, m_frame, m_rejectRate, m_pvDist, m_speedMax, m_speedInv});
  m_shown = s;
  if (mode == ModeSpeedTest) {
    SpeedTestResult r = SpeedTestSoFar(s, soFar.sums, soFar.units);
    m_speedMax = std::move(r.speedMax);
    m_speedInv = std::move(r.speedInv);
    m_frame.SetMaxima(r.xMax, r.yMax);
  } else {
    PLevelsResult r = PLevelsSoFar(s, soFar.sums, soFar.units);
    // The caption and band count the tests so far.
    m_shown.m_pvCycles =
        static_cast<int>(std::min<std::uint64_t>(soFar.units, static_cast<std::uint64_t>(s.m_pvCycles)));
    m_rejectRate = r.rejectRate;
    m_pvDist = std::move(r.pvDist);
    m_frame.SetMaxima(r.xMax, r.yMax);
  }
  m_mode = mode;
}

bool CQuillet02bDoc::EndSoFar() {
  if (!before_) return false;
  Display& d = *before_;
  m_mode = d.mode;
  m_shown = d.shown;
  m_frame = d.frame;
  m_rejectRate = d.rejectRate;
  m_pvDist = std::move(d.pvDist);
  m_speedMax = std::move(d.speedMax);
  m_speedInv = std::move(d.speedInv);
  before_.reset();
  return true;
}

bool CQuillet02bDoc::RunSpeedTestMode(const QuilletSettings& s, std::uint32_t seed, bool rebuild) {
  SpeedTestResult out;
  const bool ran = Job(host_, out, RunSpeedTest, s,
                       [&](const RunWatch::Snapshot& soFar) { ShowSoFar(ModeSpeedTest, s, soFar); });
  if (EndSoFar() && !ran) host_.UpdateAllViews();
  if (!ran) return false;
  // The speed test leaves the cells alone, unless the settings were just
  // confirmed or differ from the display's (a confirmed run was cancelled).
  rebuild = rebuild || !(s == m_shown);
  m_shown = s;
  if (rebuild) RebuildModel();
  m_mode = ModeSpeedTest;
  m_seed = seed;
  m_draws = out.draws;
  lastRefusal_.clear();
  m_speedMax = std::move(out.speedMax);
  m_speedInv = std::move(out.speedInv);
  SetTitle(kSpeedtestTitle);
  m_frame.SetMaxima(out.xMax, out.yMax);
  return true;
}

bool CQuillet02bDoc::Run(int mode, bool rebuild) {
  // While a display is shown the window carries the title this document set
  // last; with none, the view keeps it at the program's title.
  const bool nothingShown = m_mode == ModeNone;
  const std::string shownTitle = nothingShown || title_.empty() ? std::string(kQuilletTitle) : title_;
  const QuilletSettings s = Settings();
  const std::uint32_t seed = g_randomState;

  if (mode == ModeSpeedTest) return RunSpeedTestMode(s, seed, rebuild);

  const char* runTitle = mode == ModeSampleTest ? kSampleTestTitle : kPLevelsTitle;
  SetTitle(runTitle);
  std::string refusal;
  if (mode == ModeSampleTest) {
    SampleTestResult out;
    if (!Job(host_, out, RunSampleTest, s)) {
      SetTitle(shownTitle);
      return false;
    }
    m_generator = std::move(out.model.generator);
    m_stacks = std::move(out.model.stacks);
    m_sample = std::move(out.sample);
    m_theory = std::move(out.theory);
    if (out.refusal.empty()) {
      m_chi2 = out.chi2;
      m_pValue = out.pValue;
      m_df = out.df;
      m_frame.SetMaxima(out.xMax, out.yMax);
    }
    m_draws = out.draws;
    refusal = out.refusal;
  } else {
    PLevelsResult out;
    const bool painted = host_.PaintsCompletedRuns();
    const auto run = [painted](const QuilletSettings& settings, RunControl& control) {
      PLevelsResult result = RunPLevels(settings, control);
      if (result.complete && painted) PrepareCompletedBand(settings.m_pvCycles);
      return result;
    };
    const bool ran =
        Job(host_, out, run, s, [&](const RunWatch::Snapshot& soFar) { ShowSoFar(ModePLevels, s, soFar); });
    if (EndSoFar() && !ran) host_.UpdateAllViews();
    if (!ran) {
      SetTitle(shownTitle);
      return false;
    }
    m_generator = std::move(out.model.generator);
    m_stacks = std::move(out.model.stacks);
    if (out.refusal.empty()) {
      m_rejectRate = out.rejectRate;
      m_frame.SetMaxima(out.xMax, out.yMax);
      m_pvDist = std::move(out.pvDist);
    }
    m_draws = out.draws;
    refusal = out.refusal;
  }
  // The mode and new settings arrive only now, so a repaint during the run shows the old display.
  m_shown = s;
  m_mode = refusal.empty() || mode == ModeSampleTest ? mode : ModeNone;
  m_seed = seed;
  lastRefusal_ = refusal;
  // With nothing on display the view kept resetting the title while the run went on.
  if (nothingShown) SetTitle(runTitle);
  if (!refusal.empty()) {
    host_.UpdateAllViews();
    host_.ShowMessage(refusal, MessageIcon::Information);
  }
  return true;
}

void CQuillet02bDoc::Restored(const std::string& refusal) {
  RebuildModel();
  lastRefusal_ = refusal;
  SetTitle(TitleOf(m_mode));
  host_.UpdateAllViews();
}
