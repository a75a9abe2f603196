/*
 * Runs the four experiments and the step-by-step sample, and keeps what is on display. A command
 * asks for settings, confirms them and starts a job; the job fills a result of its own while
 * snapshots of it are shown in the document's records. The display that the first snapshot
 * replaces waits in before_ and is put back when the job ends, and a completed result is then
 * stored over it. Stepping keeps the old display in the same way until FinishSteps or StopSteps.
 * Runs and steps both go on from g_randomState, and its value at their start becomes the seed of a
 * completed display.
 */
#include "geometric/document/dunmere_doc.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "common/ks_band.h"
#include "common/number_format.h"
#include "common/run_control.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"
#include "geometric/model/sample_run.h"
#include "platform/host.h"

namespace {

// The command table, the way a message map binds ids to handlers.
struct CommandEntry {
  int id;
  void (CDunmereDoc::*handler)();
};

// The step command has a null handler because Step takes a count; OnCommand must call it directly
// and never through the table.
constexpr CommandEntry kMessageMap[] = {
    {ID_GENERATE_SAMPLE, &CDunmereDoc::OnGenerateSample},
    {ID_P_LEVELS, &CDunmereDoc::OnPLevels},
    {ID_POWER, &CDunmereDoc::OnPower},
    {ID_TIME, &CDunmereDoc::OnTime},
    {ID_STEP_SAMPLE, &CDunmereDoc::OnStepSample},
    {step_command::kStep, nullptr},
    {step_command::kFinish, &CDunmereDoc::FinishSteps},
    {step_command::kStop, &CDunmereDoc::StopSteps},
};

}  // namespace

// P-levels passes on pHyp and Power passes on alpha, as the other of the two is a constant in each
// experiment. The braced values follow the member order of the settings structs, so reordering
// those members changes what lands where.
DunmereSettings ShownSettings(int method, const Frequencies& freq, const Repeats& plev, const Repeats& power,
                              const TimeSettings& time) {
  DunmereSettings s;
  s.sample = {method, freq.p, freq.sampleSize};
  s.pLevels = {IndexOf(plev.method), plev.p, plev.sampleSize, plev.pHyp, plev.repeats};
  s.power = {IndexOf(power.method), power.p, power.sampleSize, power.alpha, power.repeats};
  s.time = time;
  return s;
}

// m_settings is declared before the records, so it is already built when UnrunRecord reads it
// here. Moving its declaration below them would read it too early.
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

CDunmereDoc::CDunmereDoc(Host& host, const DunmereDialogs& dialogs) : CDunmereDoc(host) {
  dialogs_ = dialogs;
}

CDunmereDoc::~CDunmereDoc() = default;

// False means that the id is not in the table. A listed command gives true even when its dialog is
// cancelled.
bool CDunmereDoc::OnCommand(int id) {
  for (const CommandEntry& entry : kMessageMap) {
    if (entry.id == id) {
      const bool stepCommand =
          id == step_command::kStep || id == step_command::kFinish || id == step_command::kStop;
      // Another command leaves a sample drawn step by step first.
      if (!stepCommand && Stepping()) StopSteps();
      if (id == step_command::kStep) {
        Step(1);
      } else {
        (this->*entry.handler)();
      }
      return true;
    }
  }
  return false;
}

// A command's dialog shows the confirmed settings; OK confirms the dialog's
// values, and the caller then runs.
template <class Settings>
bool CDunmereDoc::Ask(DunmereDialogs::Make<Settings> make, const Settings& confirmed) {
  // Without a dialog maker nothing is asked; the caller takes false as a cancel and runs nothing.
  if (make == nullptr) return false;
  const std::unique_ptr<ParameterDialog<Settings>> dlg = make();
  // The dialog derives from its settings struct, so assigning through the base sets the values
  // alone and leaves the rest of the dialog as it is.
  static_cast<Settings&>(*dlg) = confirmed;
  if (!host_.RunDialog(*dlg)) return false;
  Confirm(static_cast<const Settings&>(*dlg));
  return true;
}

void CDunmereDoc::OnStepSample() {
  if (Ask(dialogs_.sample, m_settings.sample)) StartSteps();
}

void CDunmereDoc::StartSteps() {
  const SampleSettings& s = m_settings.sample;
  // The sampler's own check of its arguments, as a run makes it.
  if (!SampleArgumentsValid(s.m_size, s.m_p)) return;
  // Comes before any record changes, so that a stop can bring the old display back.
  KeepDisplay();
  stepsSeed_ = g_randomState;
  // While stepping, the random state is kept by the steps; g_randomState is brought up to date
  // from State() when they finish or stop.
  steps_ = std::make_unique<SampleSteps>(MethodOfIndex(s.m_method), s.m_size, s.m_p, g_randomState);
  stepLine_.clear();
  m_method = s.m_method;
  m_mode = ModeSample;
  m_freq->TabulateCounts({}, 0, s.m_p, s.m_p);
  host_.UpdateAllViews();
}

// Draws up to `values` more and stops early when the sample is full: asked for 5 with 3 left, it
// draws 3. FinishSteps then clears steps_, so nothing may use it after that call.
void CDunmereDoc::Step(int values) {
  if (!steps_) return;
  DrawnValue last;
  for (int i = 0; i < values && !steps_->Done(); ++i) last = steps_->Next();
  if (steps_->Done()) {
    FinishSteps();
    return;
  }
  stepLine_ = Sprintf("Value %d of %d. ", steps_->Drawn(), steps_->Count()) +
              HowDrawn(steps_->Method(), steps_->P(), last);
  m_freq->TabulateCounts(steps_->Counts(), steps_->Drawn(), steps_->P(), steps_->P());
  if (m_freq->cells >= 1) m_freq->Test();
  host_.UpdateAllViews();
}

std::string CDunmereDoc::StepLine() const {
  if (!steps_) return {};
  if (steps_->Drawn() == 0) return Sprintf("Value 0 of %d: Step draws the first.", steps_->Count());
  return stepLine_;
}

// Builds the full sample from the values already stepped and, when some are left, a second sample
// of just the rest. With 30 of 100 drawn, the tail holds 70 values, which are appended after the
// 30, and the draws of both parts are added up.
void CDunmereDoc::FinishSteps() {
  if (!steps_) return;
  const DunmereMethod method = steps_->Method();
  const double p = steps_->P();
  const std::unique_ptr<Sample> drawn = MakeSample(method, steps_->Count(), p);
  Sample& sample = *drawn;
  sample.values = steps_->Values();
  std::uint64_t draws = steps_->Draws();
  // Must come before the job, which draws the tail from g_randomState; otherwise the tail would
  // not go on from the last step.
  g_randomState = steps_->State();
  if (const int rest = steps_->Count() - steps_->Drawn(); rest > 0) {
    // The rest as Generate sample draws it, from where the steps stopped: the
    // same values, on a worker thread that Cancel can stop.
    const std::unique_ptr<Sample> tail = MakeSample(method, rest, p);
    SampleRun run;
    const bool ran = host_.RunJob([&](RunControl& control) {
      control.Name("Generate sample", "values");
      run = GenerateSample(*tail, method, g_randomState, &control);
    });
    if (!ran || !run.complete) {
      // Cancelled: the sample is left, the random state goes on where the run stopped.
      steps_.reset();
      stepLine_.clear();
      EndSoFar();
      host_.UpdateAllViews();
      return;
    }
    sample.values.insert(sample.values.end(), tail->values.begin(), tail->values.end());
    draws += run.draws;
  }
  // The finished sample goes the way of a sample drawn at once.
  before_.reset();
  // The seed is the state before the first step, not the one the tail started from, so it belongs
  // to the whole sample.
  m_seed = stepsSeed_;
  m_draws = draws;
  m_mode = ModeSample;
  m_method = IndexOf(method);
  m_freq->Tabulate(sample, sample.p);
  if (m_freq->cells >= 1) m_freq->Test();
  steps_.reset();
  stepLine_.clear();
  host_.UpdateAllViews();
}

void CDunmereDoc::StopSteps() {
  if (!steps_) return;
  g_randomState = steps_->State();
  steps_.reset();
  stepLine_.clear();
  EndSoFar();
  host_.UpdateAllViews();
}

template <class Settings, class Result>
std::optional<Result> CDunmereDoc::Job(const Settings& settings) {
  // Taken before the job because the run moves g_randomState on; it becomes m_seed only when the
  // run completes.
  const std::uint32_t seed = g_randomState;
  Result result;
  RunWatch watch;
  RunWatch::Snapshot soFar;
  const bool painted = host_.PaintsCompletedRuns();
  const bool ran = host_.WatchJob(
      [&](RunControl& control) {
        // The settings type picks the overload of Run, and of ShowSoFar below, so a new experiment
        // needs one of each.
        result = Run(settings, control);
        // Only the P-levels result has a band to prepare, and this is done inside the job. `if
        // constexpr` is needed because the sample and time results have no `record` member to
        // compile against.
        if constexpr (std::is_same_v<Settings, PLevelsSettings>)
          if (result.complete && painted) PrepareCompletedBand(result.record.repeats);
      },
      watch,
      [&] {
        // The old display stays until a snapshot holds at least one unit.
        if (!watch.Take(soFar) || soFar.units == 0) return false;
        return ShowSoFar(settings, soFar);
      });
  // Done before the outcome is looked at. After a completed run the caller stores its result over
  // the restored display and repaints, so only a cancelled or incomplete run repaints here.
  const bool wasShown = EndSoFar();
  if (!ran || !result.complete) {
    // The display before the run is back.
    if (wasShown) host_.UpdateAllViews();
    return std::nullopt;
  }
  m_seed = seed;
  return result;
}

// What a run shows before its end replaces, so that a cancel can put it back.
struct CDunmereDoc::Display {
  // Holds what the ShowSoFar overloads overwrite. If one of them starts to change another member,
  // that member must be added here, in KeepDisplay and in EndSoFar. The seed and the draws are
  // absent because snapshots leave them alone.
  int mode, method;
  Frequencies freq;
  Repeats plev, power;
  int timeSize;
  double pFrom, pTo, timeMax;
  TimingResult times;
};

void CDunmereDoc::KeepDisplay() {
  // Each snapshot of a run comes through here; without this return the second one would keep the
  // first in place of the display before the run.
  if (before_) return;
  before_ = std::make_unique<Display>(
      Display{m_mode, m_method, *m_freq, *m_plev, *m_power, m_timeSize, m_pFrom, m_pTo, m_timeMax, {}});
  std::copy(std::begin(m_timeBernulli), std::end(m_timeBernulli), before_->times.bernulli);
  std::copy(std::begin(m_timeExp), std::end(m_timeExp), before_->times.exp);
  std::copy(std::begin(m_timeInvF), std::end(m_timeInvF), before_->times.invF);
}

bool CDunmereDoc::EndSoFar() {
  if (!before_) return false;
  Display& d = *before_;
  m_mode = d.mode;
  m_method = d.method;
  *m_freq = std::move(d.freq);
  *m_plev = std::move(d.plev);
  *m_power = std::move(d.power);
  SetTimes(d.timeSize, d.pFrom, d.pTo, d.times);
  // Has to follow SetTimes, which sets m_timeMax from `times`; KeepDisplay leaves that maximum
  // unfilled and keeps the real one in the display's own timeMax.
  m_timeMax = d.timeMax;
  before_.reset();
  return true;
}

void CDunmereDoc::SetTimes(int size, double from, double to, const TimingResult& times) {
  m_timeSize = size;
  m_pFrom = from;
  m_pTo = to;
  m_timeMax = times.timeMax;
  std::copy(std::begin(times.bernulli), std::end(times.bernulli), m_timeBernulli);
  std::copy(std::begin(times.exp), std::end(times.exp), m_timeExp);
  std::copy(std::begin(times.invF), std::end(times.invF), m_timeInvF);
}

bool CDunmereDoc::Provisional() const { return before_ != nullptr; }

bool CDunmereDoc::ShowSoFar(const SampleSettings& s, const RunWatch::Snapshot& soFar) {
  KeepDisplay();
  // Only a valid sample is watched, and it keeps its p as given.
  m_freq->TabulateCounts(soFar.sums, static_cast<int>(soFar.units), s.m_p, s.m_p);
  if (m_freq->cells >= 1) m_freq->Test();
  m_method = s.m_method;
  m_mode = ModeSample;
  return true;
}

// Each snapshot starts from a newly configured record, so nothing of the snapshot before carries
// over.
bool CDunmereDoc::ShowSoFar(const PLevelsSettings& s, const RunWatch::Snapshot& soFar) {
  KeepDisplay();
  *m_plev = ConfiguredRecord(s);
  m_plev->PLevelsSoFar(soFar.sums, soFar.units);
  m_mode = ModePLevels;
  return true;
}

bool CDunmereDoc::ShowSoFar(const PowerSettings& s, const RunWatch::Snapshot& soFar) {
  KeepDisplay();
  *m_power = ConfiguredRecord(s);
  m_power->PowerSoFar(soFar.sums, soFar.units);
  m_mode = ModePower;
  return true;
}

bool CDunmereDoc::ShowSoFar(const TimeSettings& s, const RunWatch::Snapshot& soFar) {
  KeepDisplay();
  TimingResult times;
  TimesSoFar(soFar.sums, soFar.units, times);
  SetTimes(s.m_size, s.m_pFrom, s.m_pTo, times);
  m_mode = ModeTime;
  return true;
}

void CDunmereDoc::Restored() { host_.UpdateAllViews(); }

void CDunmereDoc::OnGenerateSample() {
  if (Ask(dialogs_.sample, m_settings.sample)) RunSample();
}
void CDunmereDoc::OnPLevels() {
  if (Ask(dialogs_.pLevels, m_settings.pLevels)) RunPLevels();
}
void CDunmereDoc::OnPower() {
  if (Ask(dialogs_.power, m_settings.power)) RunPower();
}
void CDunmereDoc::OnTime() {
  if (Ask(dialogs_.time, m_settings.time)) RunTime();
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

// `mode` and `record` must belong to the same experiment: the view is switched to the one while
// the other receives the result.
template <class Settings>
void CDunmereDoc::RunRepeats(const Settings& settings, Mode mode, Repeats& record) {
  std::optional<RepeatsResult> r = Job(settings);
  if (!r) return;
  m_draws = r->record.draws;
  m_mode = mode;
  record = std::move(r->record);
  host_.UpdateAllViews();
}

void CDunmereDoc::RunPLevels() { RunRepeats(m_settings.pLevels, ModePLevels, *m_plev); }

void CDunmereDoc::RunPower() { RunRepeats(m_settings.power, ModePower, *m_power); }

void CDunmereDoc::RunTime() {
  std::optional<TimeResult> r = Job(m_settings.time);
  if (!r) return;
  m_draws = r->times.draws;
  m_mode = ModeTime;
  // The segment comes from the result and not from m_settings, so it is the one the times were
  // measured on.
  SetTimes(r->settings.m_size, r->settings.m_pFrom, r->settings.m_pTo, r->times);
  host_.UpdateAllViews();
}
