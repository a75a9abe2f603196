// The five dialogs of both programs under arbitrary typing: any sequence of
// edits (each followed by its change handler) and radio clicks, then OK.
// OK must show exactly the message and focus that the reading order gives, a
// field must never be left unreadable, an edited value must stay inside its
// clamp, and a confirmed dialog must hold values inside every range.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geometric/ui/dialogs.h"
#include "platform/dialog.h"
#include "power/ui/dialog_settings.h"
#include "tests/fake_controls.h"

namespace {

int g_dialog = 0;  // which dialog the failing input drove, for the report
// FUZZ_TRACE=1 prints every action, to turn a crashing input into a test.
const bool g_trace = std::getenv("FUZZ_TRACE") != nullptr;

// Aborting is what makes the fuzzer record the input as a crash. The dialog number is taken from
// g_dialog, so that has to be set before any check runs.
[[noreturn]] void Fault(const char* what, int id) {
  std::fprintf(stderr, "fault in dialog %d: %s (control %d)\n", g_dialog, what, id);
  std::abort();
}

enum class Kind { Int, Double, Radio };

// Both ends are inclusive unless flagged open: {0.01, 1, false, true} holds 0.01 but not 1. A NaN
// fails either form of comparison, so no range holds it.
struct Range {
  double lo, hi;
  bool loOpen = false, hiOpen = false;
  bool Holds(double v) const { return (loOpen ? v > lo : v >= lo) && (hiOpen ? v < hi : v <= hi); }
};

// One field as the dialog's table describes it: how OK validates it and what
// the change handler keeps (fields without a handler keep their valid range).
struct FieldRule {
  // For a radio group this is the id of its first button. The same id is the key into Members, so
  // Read must supply an entry for it or the at() lookups in Drive throw.
  int id;
  Kind kind;
  Range valid;
  Range kept;
  // A button's position here is the group's value: the second button checked means 1.
  std::vector<int> buttons;  // a radio group
};

// OK, step by step: read a field, or test a field read before.
struct Step {
  // When false, the step tests the value that an earlier step stored, so a field's read step must
  // come before its test step.
  bool read;
  int field;  // index into the fields
};

struct DialogRules {
  std::vector<FieldRule> fields;
  std::vector<Step> steps;
  // False for a dialog that leaves typed text alone until OK; Drive then skips its checks after
  // each edit and the clamp check at the end.
  bool handlers;
};

// Each field is tested right after it is read, so the first faulty field in this order gives the
// message, even if a later one cannot be read at all. The order of the add calls is therefore part
// of the rule: 1008 comes before 1004.
DialogRules SettingsRules() {
  DialogRules s;
  auto add = [&](int id, Kind kind, double lo, double hi) {
    s.fields.push_back({id, kind, {lo, hi}, {lo, hi}, {}});
    const int k = static_cast<int>(s.fields.size()) - 1;
    s.steps.push_back({true, k});
    s.steps.push_back({false, k});
  };
  add(1000, Kind::Int, 10, 10000);
  add(1001, Kind::Int, 100, 100000);
  add(1002, Kind::Int, 1, 10000);
  add(1003, Kind::Int, 1, 10000);
  add(1008, Kind::Int, 5, 50);
  add(1004, Kind::Int, 5, 50);
  add(1005, Kind::Int, 1000, 10000000);
  add(1006, Kind::Double, 0, 1);
  add(1007, Kind::Int, 1, 50);
  add(1009, Kind::Radio, 0, 1);
  // add leaves the button list empty, so it has to be filled in here. Drive picks a button from 0
  // to size() - 1, which would wrap round on an empty list.
  s.fields.back().buttons = {1009, 1010};
  add(1011, Kind::Radio, 0, 1);
  s.fields.back().buttons = {1011, 1012};
  s.handlers = false;
  return s;
}

const std::vector<int> kMethodButtons = {1000, 1001, 1007};

DialogRules ParamRules() {
  DialogRules s;
  // The value -1 stands for no button checked and is accepted, as no step tests this field.
  s.fields = {{1000, Kind::Radio, {-1, 2}, {-1, 2}, kMethodButtons},
              {1002, Kind::Double, {0, 1}, {0.0001, 1}, {}},
              {1003, Kind::Int, {0, 1000000}, {1, 1000000}, {}}};
  // All reads come before the tests, so an unreadable 1003 is reported ahead of an out-of-range
  // 1002. If both are readable but out of range, 1003 is reported, being tested first.
  s.steps = {{true, 0}, {true, 1}, {true, 2}, {false, 2}, {false, 1}};
  s.handlers = true;
  return s;
}

// The two dialogs sharing this layout differ in the clamps of 1002 and 1004, which the parameters
// supply; the ranges OK tests are the same for both.
DialogRules RepeatsRules(double smallestP, Range second) {
  DialogRules s;
  s.fields = {{1000, Kind::Radio, {-1, 2}, {-1, 2}, kMethodButtons},
              {1002, Kind::Double, {0, 1}, {smallestP, 1}, {}},
              {1003, Kind::Int, {0, 100000}, {1, 100000}, {}},
              {1004, Kind::Double, {0, 1}, second, {}},
              {1005, Kind::Int, {0, 100000}, {1, 100000}, {}}};
  // The tests run in the order 1002, 1004, 1005, 1003, which is not the order of reading. As they
  // all follow the last read, any range message here goes with focus on 1005.
  s.steps = {{true, 0},  {true, 1},  {true, 2},  {true, 3}, {true, 4},
             {false, 1}, {false, 3}, {false, 4}, {false, 2}};
  s.handlers = true;
  return s;
}

DialogRules TimeRules() {
  DialogRules s;
  // The clamp reaches further than the range OK accepts: 500000 may stand after an edit, yet OK
  // must refuse it with the 0 to 100000 message.
  s.fields = {{1003, Kind::Int, {0, 100000}, {1, 1000000}, {}},
              {1002, Kind::Double, {0, 1}, {0.01, 1, false, true}, {}},
              {1004, Kind::Double, {0, 1}, {0.01, 1, false, true}, {}}};
  s.steps = {{true, 0}, {false, 0}, {true, 1}, {false, 1}, {true, 2}, {false, 2}};
  s.handlers = true;
  return s;
}

// The members of one dialog, by control id.
using Members = std::map<int, double>;

Members Read(const DialogSettings& d) {
  Members m;
  m[1000] = d.m_sampleSize, m[1001] = d.m_pvCycles, m[1002] = d.m_nEmp, m[1003] = d.m_nTh;
  m[1008] = d.m_intervals, m[1004] = d.m_pvIntervals, m[1005] = d.m_speedCount, m[1006] = d.m_alpha;
  m[1007] = d.m_speedStep, m[1009] = d.m_method, m[1011] = d.m_chopping;
  return m;
}
Members Read(const CDialparam& d) {
  Members m;
  m[1000] = d.m_method, m[1002] = d.m_p, m[1003] = d.m_size;
  return m;
}
// The member behind control 1004 has a different name in each dialog, so the caller passes its
// value in.
template <class D>
Members ReadRepeats(const D& d, double second) {
  Members m;
  m[1000] = d.m_method, m[1002] = d.m_p, m[1003] = d.m_size, m[1004] = second, m[1005] = d.m_repeats;
  return m;
}
Members Read(const CDialplev& d) { return ReadRepeats(d, d.m_pHyp); }
Members Read(const CDialpower& d) { return ReadRepeats(d, d.m_alpha); }
Members Read(const CDialtime& d) {
  Members m;
  m[1003] = d.m_size, m[1002] = d.m_pFrom, m[1004] = d.m_pTo;
  return m;
}

// The document's first values: every one inside its clamp.
void Fill(DialogSettings& d) {
  // m_method and m_chopping are not set here and keep the values they were constructed with.
  d.m_sampleSize = 100, d.m_pvCycles = 1000, d.m_nEmp = 5, d.m_nTh = 5, d.m_intervals = 10;
  d.m_pvIntervals = 50, d.m_speedCount = 1000000, d.m_alpha = 0.2, d.m_speedStep = 2;
}
void Fill(CDialparam&) {}
void Fill(CDialplev& d) { d.m_repeats = 100; }
void Fill(CDialpower&) {}
void Fill(CDialtime& d) { d.m_size = 100000, d.m_pFrom = 0.01, d.m_pTo = 0.2; }

// Many entries sit on or just beside a limit: 100001 is one past 100000, and 2147483648 is one
// past the largest int. Others test rounding: 0.9999999999999999 is below 1, but becomes 1 when
// rounded to 15 significant digits, which is outside a clamp open at 1.
const char* const kTexts[] = {"0",
                              "1",
                              "2",
                              "-1",
                              "1e-05",
                              "0.00001",
                              "9.99999999999999e-06",
                              "0.0001",
                              "0.01",
                              "0.99",
                              "0.9999999999999999",
                              "1e999",
                              "-1e999",
                              "abc",
                              "",
                              " 12abc",
                              "100000",
                              "100001",
                              "1000000",
                              "1000001",
                              "2147483648",
                              "-0",
                              "0x10",
                              "inf",
                              "nan",
                              "5",
                              "50",
                              "10000000",
                              "10000001",
                              "9",
                              "4.9e-324",
                              "1.00000000000001",
                              "0.009999999999999999"};

// Runs in three stages: up to eight random actions with checks after each edit, a copy of the
// controls followed by the real OK, and a replay of the rule steps on that copy to predict the
// outcome. D needs overloads of Fill and Read.
template <class D>
void Drive(FuzzedDataProvider& in, const DialogRules& dialogDef) {
  D dialog;
  Fill(dialog);
  FakeControls w(&dialog);
  // A change handler's own writes complete no entry: it never runs inside itself.
  const auto nestedAtMostTwice = [&w](int id) {
    // Whatever the lambda's name suggests, the limit is one level: a maxNesting of 2 is already a
    // fault.
    if (w.maxNesting > 1) Fault("change handler re-entered", id);
  };
  dialog.OnInitDialog(w);
  nestedAtMostTwice(0);
  const int actions = in.ConsumeIntegralInRange(0, 8);
  for (int a = 0; a < actions; ++a) {
    const FieldRule& field =
        dialogDef.fields[in.ConsumeIntegralInRange<std::size_t>(0, dialogDef.fields.size() - 1)];
    if (field.kind == Kind::Radio) {
      const int chosen = field.buttons[in.ConsumeIntegralInRange<std::size_t>(0, field.buttons.size() - 1)];
      w.Click(field.buttons, chosen);
      if (g_trace) std::fprintf(stderr, "click %d\n", chosen);
      continue;
    }
    const std::string text = in.ConsumeBool()
                                 ? kTexts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTexts) - 1)]
                                 : in.ConsumeRandomLengthString(24);
    // Messages pile up over the actions, so the count before the edit is kept and at most one more
    // is allowed.
    const std::size_t shown = w.messages.size();
    w.Type(field.id, text);
    nestedAtMostTwice(field.id);
    if (g_trace) {
      std::fprintf(stderr, "type %d \"%s\" ->", field.id, text.c_str());
      for (const auto& [id, t] : w.texts) std::fprintf(stderr, " %d:\"%s\"", id, t.c_str());
      std::fprintf(stderr, "\n");
    }
    if (!dialogDef.handlers) continue;
    if (w.messages.size() > shown + 1) Fault("more than one message for one edit", field.id);
    // Every field is checked, not just the edited one, so a handler that spoils another field's
    // text is caught too.
    for (const FieldRule& f : dialogDef.fields) {
      if (f.kind == Kind::Int && !ScanInt(w.Text(f.id))) Fault("an int field left unreadable", f.id);
      if (f.kind == Kind::Double && !ScanDouble(w.Text(f.id))) Fault("a number field left unreadable", f.id);
    }
    // Reads the member, not the text, so the handler must already have stored the clamped value.
    if (!field.kept.Holds(Read(dialog).at(field.id))) Fault("an edited value outside its clamp", field.id);
  }

  // OK against the reading order of the dialog's table.
  const std::map<int, std::string> texts = w.texts;
  const std::map<int, bool> checks = w.checks;
  w.messages.clear();
  w.focused.clear();
  const bool ok = dialog.OnOK(w);
  nestedAtMostTwice(0);
  std::map<int, double> read;
  // Focus is expected on the last field read, even when the failing test concerns an earlier one.
  // In the ParamRules order, a bad 1002 is tested after 1003 was read, so 1003 is expected.
  int lastRead = 0;
  std::optional<std::string> message;
  for (const Step& step : dialogDef.steps) {
    const FieldRule& f = dialogDef.fields[step.field];
    if (step.read) {
      lastRead = f.id;
      if (f.kind == Kind::Radio) {
        int index = -1;
        // The first checked button wins and none gives -1; with 1001 alone checked in
        // kMethodButtons the index is 1.
        for (std::size_t b = 0; b < f.buttons.size(); ++b)
          if (index < 0 && checks.count(f.buttons[b]) && checks.at(f.buttons[b])) index = static_cast<int>(b);
        read[f.id] = index;
        continue;
      }
      const std::string text = texts.count(f.id) ? texts.at(f.id) : std::string();
      if (f.kind == Kind::Int) {
        const auto v = ScanInt(text);
        if (!v) message = std::string(kEnterInteger);
        // The 0 is a mere filler: the message set above ends the loop before any step can test it.
        read[f.id] = v.value_or(0);
      } else {
        // Unlike ScanDouble, this takes a comma after the integer digits as the decimal point, so
        // "0,5" reads as 0.5.
        const auto v = ScanNumberField(text);
        if (!v) message = std::string(kEnterNumber);
        read[f.id] = v.value_or(0.0);
      }
    } else if (!f.valid.Holds(read.at(f.id))) {
      message = f.kind == Kind::Double
                    ? DoubleRangeMessage(f.valid.lo, f.valid.hi)
                    : IntRangeMessage(static_cast<int>(f.valid.lo), static_cast<int>(f.valid.hi));
    }
    // Just the first fault counts, because one message is all that a refused OK may show.
    if (message) break;
  }
  if (ok != !message) Fault(ok ? "OK accepted a refused value" : "OK refused sound values", lastRead);
  if (message) {
    if (w.messages.size() != 1 || w.messages[0] != *message) Fault("wrong message", lastRead);
    if (w.focused.size() != 1 || w.focused[0] != lastRead) Fault("focus elsewhere", lastRead);
    // After a refusal the members are not compared, since the pass may have stopped with some of
    // them already stored.
    return;
  }
  if (!w.messages.empty() || !w.focused.empty()) Fault("a message on a sound OK", 0);
  const Members m = Read(dialog);
  for (const FieldRule& f : dialogDef.fields) {
    const double v = m.at(f.id);
    // Exact comparison is sound here: an int converts to double without loss, and a double should
    // be stored just as it was scanned.
    if (v != read.at(f.id)) Fault("member differs from its field", f.id);
    if (!f.valid.Holds(v)) Fault("a confirmed value outside its range", f.id);
    if (dialogDef.handlers && !f.kept.Holds(v)) Fault("a confirmed value outside its clamp", f.id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and reused for later inputs. The order must match the case numbers
  // below, as each dialog type is paired with its rules by index alone.
  static const DialogRules dialogs[] = {SettingsRules(), ParamRules(), RepeatsRules(0.00001, {0.00001, 1}),
                                        RepeatsRules(0.01, {0.0, 1, true}), TimeRules()};
  FuzzedDataProvider in(data, size);
  g_dialog = in.ConsumeIntegralInRange(0, 4);
  switch (g_dialog) {
    case 0:
      Drive<DialogSettings>(in, dialogs[0]);
      break;
    case 1:
      Drive<CDialparam>(in, dialogs[1]);
      break;
    case 2:
      Drive<CDialplev>(in, dialogs[2]);
      break;
    case 3:
      Drive<CDialpower>(in, dialogs[3]);
      break;
    default:
      Drive<CDialtime>(in, dialogs[4]);
      break;
  }
  return 0;
}
