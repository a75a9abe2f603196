#include "geometric/document/dunmere_doc.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"
#include "geometric/model/timing.h"
#include "geometric/ui/dialogs.h"
#include "platform/host.h"

namespace {

// The command table, the way a message map binds ids to handlers.
struct CommandEntry {
  int id;
  void (CDunmereDoc::*handler)();
};

constexpr CommandEntry kMessageMap[] = {
    {ID_GENERATE_SAMPLE, &CDunmereDoc::OnGenerateSample},
    {ID_P_LEVELS, &CDunmereDoc::OnPLevels},
    {ID_POWER, &CDunmereDoc::OnPower},
    {ID_TIME, &CDunmereDoc::OnTime},
};

}  // namespace

CDunmereDoc::CDunmereDoc(Host& host)
    : Document(host),
      m_freq(std::make_unique<Frequencies>()),
      m_plev(std::make_unique<Repeats>(0.5, 0.5, 0.05)),
      m_power(std::make_unique<Repeats>(0.5, 0.5, 0.05)),
      m_seed(g_randomState) {
  // The Generate sample dialog first offers this record's size and parameter.
  m_freq->cells = 0;
  m_freq->sampleSize = 100;
  m_freq->df = 0;
  m_freq->p = 0.5;
  m_freq->pHyp = 0.0;
  m_freq->chi2 = 0.0;
  m_freq->pValue = 0.0;
}

CDunmereDoc::~CDunmereDoc() = default;

bool CDunmereDoc::OnCommand(int id) {
  for (const CommandEntry& entry : kMessageMap) {
    if (entry.id == id) {
      (this->*entry.handler)();
      return true;
    }
  }
  return false;
}

bool CDunmereDoc::OnNewDocument() { return Document::OnNewDocument(); }

bool CDunmereDoc::Job(const std::function<void(RunControl&)>& job) {
  const std::uint32_t seed = g_randomState;
  if (!host_.RunJob(job)) return false;
  m_seed = seed;
  return true;
}

void CDunmereDoc::Restored() { host_.UpdateAllViews(); }

// Each handler fills its dialog with the document's values, runs it, and on
// OK computes into records of its own inside the host's job. Only a run that
// was not cancelled reaches the document, so a cancelled run leaves it (and
// the display) as it was; the random state goes on from where the run stopped.

void CDunmereDoc::OnGenerateSample() {
  CDialparam dlg;
  dlg.m_method = m_method;
  dlg.m_p = m_freq->p;
  dlg.m_size = m_freq->sampleSize;
  if (!host_.RunDialog(dlg)) return;

  const int method = dlg.m_method;
  const int size = dlg.m_size;
  const double p = dlg.m_p;
  Frequencies freq;
  SampleRun drawn;
  const bool done = Job([&](RunControl& control) {
    control.Name("Generate sample", "values");
    const std::unique_ptr<Sample> sample = MakeSample(method, size, p);
    drawn = GenerateSample(*sample, method, &control);
    if (!drawn.complete) return;
    freq.Tabulate(*sample, sample->p);
    // An empty sample (which the dialog never lets through) has no table to test.
    if (freq.cells >= 1) freq.Test();
  });
  if (!done || !drawn.complete) return;

  m_draws = drawn.draws;
  m_mode = ModeSample;
  m_method = method;
  *m_freq = std::move(freq);
  host_.UpdateAllViews();
}

void CDunmereDoc::OnPLevels() {
  CDialplev dlg;
  dlg.m_method = m_plev->method;
  dlg.m_p = m_plev->p;
  dlg.m_size = m_plev->sampleSize;
  dlg.m_pHyp = m_plev->pHyp;
  dlg.m_repeats = m_plev->repeats;
  if (!host_.RunDialog(dlg)) return;

  Repeats run(dlg.m_p, dlg.m_pHyp, 0.05);
  run.Configure(dlg.m_size, dlg.m_repeats, dlg.m_method, dlg.m_p, dlg.m_pHyp, 0.05);
  if (!Job([&](RunControl& control) {
        control.Name("P-levels", "tests");
        run.RunPLevels(&control);
      }))
    return;

  m_draws = run.draws;
  m_mode = ModePLevels;
  *m_plev = std::move(run);
  host_.UpdateAllViews();
}

void CDunmereDoc::OnPower() {
  CDialpower dlg;
  dlg.m_method = m_power->method;
  dlg.m_p = m_power->p;
  dlg.m_size = m_power->sampleSize;
  dlg.m_alpha = m_power->alpha;
  dlg.m_repeats = m_power->repeats;
  if (!host_.RunDialog(dlg)) return;

  Repeats run(dlg.m_p, 0.5, dlg.m_alpha);
  run.Configure(dlg.m_size, dlg.m_repeats, dlg.m_method, dlg.m_p, 0.5, dlg.m_alpha);
  if (!Job([&](RunControl& control) {
        control.Name("Power", "tests");
        run.RunPower(&control);
      }))
    return;

  m_draws = run.draws;
  m_mode = ModePower;
  *m_power = std::move(run);
  host_.UpdateAllViews();
}

void CDunmereDoc::OnTime() {
  CDialtime dlg;
  dlg.m_size = m_timeSize;
  dlg.m_pFrom = m_pFrom;
  dlg.m_pTo = m_pTo;
  if (!host_.RunDialog(dlg)) return;

  // The segment is ordered before the run, so the points go from the smaller
  // value to the larger and the next dialog shows a <= b.
  const int size = dlg.m_size;
  double from = dlg.m_pFrom;
  double to = dlg.m_pTo;
  if (to < from) std::swap(from, to);
  TimingResult times;
  if (!Job([&](RunControl& control) {
        control.Name("Time", "points");
        RunTimes(size, from, to, times, &control);
      }))
    return;

  m_draws = times.draws;
  m_pFrom = from;
  m_mode = ModeTime;
  m_timeSize = size;
  m_pTo = to;
  m_timeMax = times.timeMax;
  std::copy(std::begin(times.bernulli), std::end(times.bernulli), m_timeBernulli);
  std::copy(std::begin(times.exp), std::end(times.exp), m_timeExp);
  std::copy(std::begin(times.invF), std::end(times.invF), m_timeInvF);
  host_.UpdateAllViews();
}
