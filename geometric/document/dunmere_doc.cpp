#include "geometric/document/dunmere_doc.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/run_control.h"
#include "common/uniform.h"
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

DunmereSettings ShownSettings(int method, const Frequencies& freq, const Repeats& plev, const Repeats& power,
                              const TimeSettings& time) {
  DunmereSettings s;
  s.sample = {method, freq.p, freq.sampleSize};
  s.pLevels = {plev.method, plev.p, plev.sampleSize, plev.pHyp, plev.repeats};
  s.power = {power.method, power.p, power.sampleSize, power.alpha, power.repeats};
  s.time = time;
  return s;
}

CDunmereDoc::CDunmereDoc(Host& host)
    : Document(host),
      m_freq(std::make_unique<Frequencies>()),
      m_plev(std::make_unique<Repeats>(UnrunRecord(m_settings.pLevels))),
      m_power(std::make_unique<Repeats>(UnrunRecord(m_settings.power))),
      m_seed(g_randomState) {
  // The records on display before any run carry the settings first offered.
  m_freq->sampleSize = m_settings.sample.m_size;
  m_freq->p = m_settings.sample.m_p;
  m_method = m_settings.sample.m_method;
  m_timeSize = m_settings.time.m_size;
  m_pFrom = m_settings.time.m_pFrom;
  m_pTo = m_settings.time.m_pTo;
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

template <class Settings, class Result>
std::optional<Result> CDunmereDoc::Job(const Settings& settings) {
  const std::uint32_t seed = g_randomState;
  Result result;
  if (!host_.RunJob([&](RunControl& control) { result = Run(settings, control); }) || !result.complete)
    return std::nullopt;
  m_seed = seed;
  return result;
}

void CDunmereDoc::Restored() { host_.UpdateAllViews(); }

namespace {

// An experiment command: its dialog shows the confirmed settings; OK confirms
// the dialog's values and runs the experiment.
template <class Dialog>
void Command(CDunmereDoc& doc, Host& host, typename Dialog::Settings DunmereSettings::*settings,
             void (CDunmereDoc::*run)()) {
  using Settings = typename Dialog::Settings;
  Dialog dlg;
  static_cast<Settings&>(dlg) = doc.m_settings.*settings;
  if (!host.RunDialog(dlg)) return;
  doc.Confirm(static_cast<const Settings&>(dlg));
  (doc.*run)();
}

}  // namespace

void CDunmereDoc::OnGenerateSample() {
  Command<CDialparam>(*this, host_, &DunmereSettings::sample, &CDunmereDoc::RunSample);
}
void CDunmereDoc::OnPLevels() {
  Command<CDialplev>(*this, host_, &DunmereSettings::pLevels, &CDunmereDoc::RunPLevels);
}
void CDunmereDoc::OnPower() {
  Command<CDialpower>(*this, host_, &DunmereSettings::power, &CDunmereDoc::RunPower);
}
void CDunmereDoc::OnTime() {
  Command<CDialtime>(*this, host_, &DunmereSettings::time, &CDunmereDoc::RunTime);
}

// A run computes into a result of its own inside the host's job; only a
// completed one reaches the document, so a cancelled run leaves the results
// and the display as they were, and the random state goes on from where the
// run stopped.

void CDunmereDoc::RunSample() {
  std::optional<SampleResult> r = Job(m_settings.sample);
  if (!r) return;
  m_draws = r->draws;
  m_mode = ModeSample;
  m_method = r->method;
  *m_freq = std::move(r->freq);
  host_.UpdateAllViews();
}

void CDunmereDoc::RunPLevels() {
  std::optional<RepeatsResult> r = Job(m_settings.pLevels);
  if (!r) return;
  m_draws = r->record.draws;
  m_mode = ModePLevels;
  *m_plev = std::move(r->record);
  host_.UpdateAllViews();
}

void CDunmereDoc::RunPower() {
  std::optional<RepeatsResult> r = Job(m_settings.power);
  if (!r) return;
  m_draws = r->record.draws;
  m_mode = ModePower;
  *m_power = std::move(r->record);
  host_.UpdateAllViews();
}

void CDunmereDoc::RunTime() {
  std::optional<TimeResult> r = Job(m_settings.time);
  if (!r) return;
  m_draws = r->times.draws;
  m_mode = ModeTime;
  m_timeSize = r->settings.m_size;
  m_pFrom = r->settings.m_pFrom;
  m_pTo = r->settings.m_pTo;
  m_timeMax = r->times.timeMax;
  std::copy(std::begin(r->times.bernulli), std::end(r->times.bernulli), m_timeBernulli);
  std::copy(std::begin(r->times.exp), std::end(r->times.exp), m_timeExp);
  std::copy(std::begin(r->times.invF), std::end(r->times.invF), m_timeInvF);
  host_.UpdateAllViews();
}
