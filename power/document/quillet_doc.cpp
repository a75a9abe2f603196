#include "power/document/quillet_doc.h"

#include <algorithm>
#include <iterator>

#include "common/run_control.h"
#include "common/uniform.h"
#include "platform/host.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/speed_test.h"
#include "power/model/stacks.h"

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

using Settings = QuilletSettings;
using Outcome = CQuillet02bDoc::Outcome;

std::unique_ptr<Generator> GeneratorOf(const Settings& s) { return MakeGenerator(s.m_method, s.m_nEmp); }

std::unique_ptr<Stacks> StacksOf(const Settings& s) {
  return MakeStacks(s.m_chopping, s.m_intervals, s.m_nTh, s.m_sampleSize);
}

// Uniforms of one sample test of the settings.
std::uint64_t TestDraws(const Settings& s) {
  return UniformsOf(s.m_method, s.m_nEmp, static_cast<std::uint64_t>(std::max(s.m_sampleSize, 0)));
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
  StacksPV pvCells(s.m_pvIntervals, s.m_pvCycles, s.m_alpha);
  pvCells.SetRunControl(&control);
  pvCells.Count(pValues);
  if (control.Cancelled()) return;
  out.draws = TestDraws(s) * static_cast<std::uint64_t>(std::max(s.m_pvCycles, 0));
  out.rejectRate = pvCells.rejectRate;
  out.xMax = 1.0;
  out.yMax = 1.0;
  CumulativeBars(out.pvDist, pvCells, 0.9);
  out.complete = true;
}

void Speedtest(const Settings& s, Outcome& out, RunControl& control) {
  control.SetTotal(20);
  SpeedTest(out.speedMax, s.m_speedCount, 0, s.m_speedStep, &control);
  if (control.Cancelled()) return;
  SpeedTest(out.speedInv, s.m_speedCount, 1, s.m_speedStep, &control);
  if (control.Cancelled()) return;
  out.draws =
      SpeedTestDraws(s.m_speedCount, 0, s.m_speedStep) + SpeedTestDraws(s.m_speedCount, 1, s.m_speedStep);
  double maxX = 0.0, maxHeight = 0.0;
  SeriesMaxima(maxX, maxHeight, {&out.speedMax, &out.speedInv});
  out.xMax = maxX;
  out.yMax = 1.1 * std::max(maxHeight, 0.05);
  out.complete = true;
}

}  // namespace

CQuillet02bDoc::CQuillet02bDoc(Host& host)
    : Document(host), QuilletSettings(kDefaultSettings), m_seed(g_randomState) {
  RebuildModel();
}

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
  if (Run(Settings(*this), false, mode)) host_.UpdateAllViews();
}

void CQuillet02bDoc::OnSettings() {
  FillSettingsDialog();
  if (!host_.RunDialog(m_settingsDlg)) return;
  // The confirmed values reach the document only with the run's result, so a
  // repaint during the run, or a cancelled run, shows the settings of the display.
  if (Run(Settings(m_settingsDlg), true, m_mode)) host_.UpdateAllViews();
}

// The dialog and the document hold the settings as the same struct.
void CQuillet02bDoc::FillSettingsDialog() { static_cast<QuilletSettings&>(m_settingsDlg) = *this; }

void CQuillet02bDoc::TakeSettings(const DialogSettings& d) { static_cast<QuilletSettings&>(*this) = d; }

void CQuillet02bDoc::RebuildModel() {
  const Settings& s = *this;
  m_generator = GeneratorOf(s);
  m_stacks = StacksOf(s);
}

bool CQuillet02bDoc::RunExperiment() { return Run(Settings(*this), false, m_mode); }

void CQuillet02bDoc::SetTitle(const std::string& title) {
  title_ = title;
  host_.SetTitle(title);
}

bool CQuillet02bDoc::Run(const Settings& s, bool rebuild, int mode) {
  // While a display is shown the window carries the title this document set
  // last; with none, the view keeps it at the program's title.
  const bool nothingShown = m_mode == ModeNone;
  const std::string shownTitle = nothingShown || title_.empty() ? std::string(kQuilletTitle) : title_;
  const bool speed = mode == ModeSpeedTest;
  const char* runTitle = mode == ModeSampleTest ? kSampleTestTitle : kPLevelsTitle;
  if (!speed) SetTitle(runTitle);

  Outcome out;
  const std::uint32_t seed = g_randomState;
  const bool finished = host_.RunJob([&s, &out, mode](RunControl& control) {
    if (mode == ModeSpeedTest) {
      control.Name("Speedtest", "timings");
      Speedtest(s, out, control);
    } else if (mode == ModeSampleTest) {
      control.Name("Sample test", "values");
      SampleTest(s, out);
    } else {
      control.Name("P-Levels", "tests");
      PLevels(s, out, control);
    }
  });
  if (!finished || !out.complete) {
    if (!speed) SetTitle(shownTitle);
    return false;
  }

  // The mode and new settings arrive only now, so a repaint during the run shows the old display.
  if (rebuild) static_cast<QuilletSettings&>(*this) = s;
  m_mode = mode;
  m_seed = seed;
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
  if (mode == ModeSampleTest) {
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
    m_mode = ModeNone;
  }
  if (!out.refusal.empty()) {
    host_.UpdateAllViews();
    host_.ShowMessage(out.refusal, MessageIcon::Information);
  }
  return true;
}

void CQuillet02bDoc::Restored(const std::string& refusal) {
  RebuildModel();
  lastRefusal_ = refusal;
  switch (m_mode) {
    case 0:
      SetTitle(kSampleTestTitle);
      break;
    case 1:
      SetTitle(kPLevelsTitle);
      break;
    case 2:
      SetTitle(kSpeedtestTitle);
      break;
    default:
      SetTitle(kQuilletTitle);
      break;
  }
  host_.UpdateAllViews();
}
