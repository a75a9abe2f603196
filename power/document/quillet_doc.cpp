#include "power/document/quillet_doc.h"

#include <algorithm>
#include <iterator>

#include "common/run_control.h"
#include "platform/host.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/speed_test.h"
#include "power/model/stacks.h"

// The eleven settings as one value, so a run can take a copy to its worker
// and a cancelled Settings command can put the old ones back.
struct CQuillet02bDoc::Settings {
  int sampleSize = 0;
  int pvCycles = 0;
  int nEmp = 0;
  int nTh = 0;
  int intervals = 0;
  int pvIntervals = 0;
  int speedCount = 0;
  double alpha = 0.0;
  int speedStep = 0;
  int method = 0;
  int chopping = 0;
};

// Everything one run produces. It lives outside the document until the run
// has completed, so a repaint during the run sees only the old results.
struct CQuillet02bDoc::Outcome {
  std::unique_ptr<Generator> generator;
  std::unique_ptr<Stacks> stacks;
  std::string refusal;  // the merge's text when it refused
  BarSeries theory, sample, pvDist, speedMax, speedInv;
  double chi2 = 0.0;
  double pValue = 0.0;
  int df = 0;
  double rejectRate = -1.0;
  double xMax = 1.0;
  double yMax = 1.0;
  std::uint64_t draws = 0;
  bool complete = false;
};

namespace {

using Settings = CQuillet02bDoc::Settings;
using Outcome = CQuillet02bDoc::Outcome;

std::unique_ptr<Generator> GeneratorOf(const Settings& s) { return MakeGenerator(s.method, s.nEmp); }

std::unique_ptr<Stacks> StacksOf(const Settings& s) {
  return MakeStacks(s.chopping, s.intervals, s.nTh, s.sampleSize);
}

// Uniforms of one sample test of the settings.
std::uint64_t TestDraws(const Settings& s) {
  return UniformsOf(s.method, s.nEmp, static_cast<std::uint64_t>(std::max(s.sampleSize, 0)));
}

// The computations below run inside Host::RunJob and touch nothing but their
// own Outcome; freshly built cells are what Build() gives the document's.

void SampleTest(const Settings& s, Outcome& out) {
  out.generator = GeneratorOf(s);
  out.stacks = StacksOf(s);
  Stacks& cells = *out.stacks;
  cells.Count(*out.generator);
  out.draws = TestDraws(s);
  FrequencyBars(out.sample, cells, 0.7);
  ProbabilityBars(out.theory, cells, 1.0);
  out.complete = true;
  try {
    cells.Merge();
  } catch (const MergeError& e) {
    out.refusal = e.what();
    return;
  }
  const double t = cells.Statistic();
  out.chi2 = t;
  out.pValue = cells.PValue(t);
  out.df = cells.mergedCount - 1;
  double maxX = 0.0, maxHeight = 0.0;
  SeriesMaxima(maxX, maxHeight, {&out.sample, &out.theory});
  out.xMax = 1.0;
  out.yMax = std::min(1.1 * maxHeight, 1.0);
}

void PLevels(const Settings& s, Outcome& out, RunControl& control) {
  out.generator = GeneratorOf(s);
  out.stacks = StacksOf(s);
  try {
    out.stacks->Merge();
  } catch (const MergeError& e) {
    out.refusal = e.what();
    out.complete = true;
    return;
  }
  GeneratorP_values pValues(out.generator.get(), out.stacks.get());
  StacksPV pvCells(s.pvIntervals, s.pvCycles, s.alpha);
  pvCells.SetRunControl(&control);
  pvCells.Count(pValues);
  if (control.Cancelled()) return;
  out.draws = TestDraws(s) * static_cast<std::uint64_t>(std::max(s.pvCycles, 0));
  out.rejectRate = pvCells.rejectRate;
  out.xMax = 1.0;
  out.yMax = 1.0;
  CumulativeBars(out.pvDist, pvCells, 0.9);
  out.complete = true;
}

void Speedtest(const Settings& s, Outcome& out, RunControl& control) {
  control.SetTotal(20);
  SpeedTest(out.speedMax, s.speedCount, 0, s.speedStep, &control);
  if (control.Cancelled()) return;
  SpeedTest(out.speedInv, s.speedCount, 1, s.speedStep, &control);
  if (control.Cancelled()) return;
  out.draws = SpeedTestDraws(s.speedCount, 0, s.speedStep) + SpeedTestDraws(s.speedCount, 1, s.speedStep);
  double maxX = 0.0, maxHeight = 0.0;
  SeriesMaxima(maxX, maxHeight, {&out.speedMax, &out.speedInv});
  out.xMax = maxX;
  out.yMax = 1.1 * std::max(maxHeight, 0.05);
  out.complete = true;
}

}  // namespace

CQuillet02bDoc::CQuillet02bDoc(Host& host) : Document(host) { RebuildModel(); }

CQuillet02bDoc::~CQuillet02bDoc() = default;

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
  if (Run(CurrentSettings(), false, mode)) host_.UpdateAllViews();
}

void CQuillet02bDoc::OnSettings() {
  FillSettingsDialog();
  if (!host_.RunDialog(m_settingsDlg)) return;
  // The confirmed values reach the document only with the run's result, so a
  // repaint during the run, or a cancelled run, shows the settings of the display.
  if (Run(SettingsOf(m_settingsDlg), true, m_mode)) host_.UpdateAllViews();
}

void CQuillet02bDoc::FillSettingsDialog() {
  DialogSettings& d = m_settingsDlg;
  d.m_sampleSize = m_sampleSize;
  d.m_pvCycles = m_pvCycles;
  d.m_nEmp = m_nEmp;
  d.m_nTh = m_nTh;
  d.m_intervals = m_intervals;
  d.m_pvIntervals = m_pvIntervals;
  d.m_speedCount = m_speedCount;
  d.m_alpha = m_alpha;
  d.m_speedStep = m_speedStep;
  d.m_method = m_method;
  d.m_chopping = m_chopping;
}

CQuillet02bDoc::Settings CQuillet02bDoc::SettingsOf(const DialogSettings& d) {
  Settings s;
  s.sampleSize = d.m_sampleSize;
  s.pvCycles = d.m_pvCycles;
  s.nEmp = d.m_nEmp;
  s.nTh = d.m_nTh;
  s.intervals = d.m_intervals;
  s.pvIntervals = d.m_pvIntervals;
  s.speedCount = d.m_speedCount;
  s.alpha = d.m_alpha;
  s.speedStep = d.m_speedStep;
  s.method = d.m_method;
  s.chopping = d.m_chopping;
  return s;
}

void CQuillet02bDoc::TakeSettings(const DialogSettings& d) { ApplySettings(SettingsOf(d)); }

CQuillet02bDoc::Settings CQuillet02bDoc::CurrentSettings() const {
  Settings s;
  s.sampleSize = m_sampleSize;
  s.pvCycles = m_pvCycles;
  s.nEmp = m_nEmp;
  s.nTh = m_nTh;
  s.intervals = m_intervals;
  s.pvIntervals = m_pvIntervals;
  s.speedCount = m_speedCount;
  s.alpha = m_alpha;
  s.speedStep = m_speedStep;
  s.method = m_method;
  s.chopping = m_chopping;
  return s;
}

void CQuillet02bDoc::ApplySettings(const Settings& s) {
  m_sampleSize = s.sampleSize;
  m_pvCycles = s.pvCycles;
  m_nEmp = s.nEmp;
  m_nTh = s.nTh;
  m_intervals = s.intervals;
  m_pvIntervals = s.pvIntervals;
  m_speedCount = s.speedCount;
  m_alpha = s.alpha;
  m_speedStep = s.speedStep;
  m_method = s.method;
  m_chopping = s.chopping;
}

void CQuillet02bDoc::RebuildModel() {
  const Settings s = CurrentSettings();
  m_generator = GeneratorOf(s);
  m_stacks = StacksOf(s);
}

bool CQuillet02bDoc::RunExperiment() { return Run(CurrentSettings(), false, m_mode); }

void CQuillet02bDoc::SetTitle(const std::string& title) {
  title_ = title;
  host_.SetTitle(title);
}

bool CQuillet02bDoc::Run(const Settings& s, bool rebuild, int mode) {
  // While a display is shown the window carries the title this document set
  // last; with none, the view keeps it at the program's title.
  const bool nothingShown = m_mode < 0;
  const std::string shownTitle = nothingShown || title_.empty() ? std::string(kQuilletTitle) : title_;
  const bool speed = mode == 2;
  const char* runTitle = mode == 0 ? kSampleTestTitle : kPLevelsTitle;
  if (!speed) SetTitle(runTitle);

  Outcome out;
  const bool finished = host_.RunJob([&s, &out, mode](RunControl& control) {
    if (mode == 2) {
      Speedtest(s, out, control);
    } else if (mode == 0) {
      SampleTest(s, out);
    } else {
      PLevels(s, out, control);
    }
  });
  if (!finished || !out.complete) {
    if (!speed) SetTitle(shownTitle);
    return false;
  }

  // The mode and new settings arrive only now, so a repaint during the run shows the old display.
  if (rebuild) ApplySettings(s);
  m_mode = mode;
  m_draws = out.draws;
  lastRefusal_ = out.refusal;
  // With nothing on display the view kept resetting the title while the run went on.
  if (!speed && nothingShown) SetTitle(runTitle);
  if (speed) {
    if (rebuild) RebuildModel();
    m_speedMax = std::move(out.speedMax);
    m_speedInv = std::move(out.speedInv);
    SetTitle(kSpeedtestTitle);
    m_frame.SetMaxima(out.xMax, out.yMax);
    return true;
  }
  // The run's generator and cells are the ones RebuildModel and Build would
  // have given, left merged (or as the refused merge left them).
  m_generator = std::move(out.generator);
  m_stacks = std::move(out.stacks);
  if (mode == 0) {
    m_sample = std::move(out.sample);
    m_theory = std::move(out.theory);
    if (out.refusal.empty()) {
      m_chi2 = out.chi2;
      m_pValue = out.pValue;
      m_df = out.df;
      m_frame.SetMaxima(out.xMax, out.yMax);
    }
  } else if (out.refusal.empty()) {
    m_rejectRate = out.rejectRate;
    m_frame.SetMaxima(out.xMax, out.yMax);
    m_pvDist = std::move(out.pvDist);
  } else {
    m_mode = -1;
  }
  if (!out.refusal.empty()) {
    host_.UpdateAllViews();
    host_.ShowMessage(out.refusal, MessageIcon::Information);
  }
  return true;
}
