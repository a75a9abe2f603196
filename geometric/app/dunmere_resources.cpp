/*
 * Builds the description of the main window as plain data: menu, toolbar, strings, keys, sizes and
 * about box. Command ids tie the tables together, so a menu entry, a button, a string and a key
 * that share an id all belong to one command. The framework's menus, strings and keys are merged
 * with the program's own. No document or view is created here.
 */
#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "shell/gui/framework_tables.h"
#include "shell/gui/program.h"

namespace {

// Keys the newline-separated document string in the table below; unlike the ids after it, no menu
// entry or button here sends it.
constexpr int kResourceId = 124;
// The document's commands, which the menu and the toolbar send.
constexpr int kGenerateSample = ID_GENERATE_SAMPLE, kPLevels = ID_P_LEVELS, kPower = ID_POWER,
              kTime = ID_TIME;

AboutBox DunmereAbout() {
  AboutBox about;
  about.dialog.caption = "Все именно так";
  about.dialog.width = 149;
  about.dialog.height = 78;
  // Numbers are x, y, width and height. The label leaves 7 on both sides (7 + 135 + 7 = 149), and
  // the button, 50 wide at 49, sits in the middle.
  about.dialog.controls = {
      {kIdStatic, ControlKind::Label,
       "Моделирование геометрического распределения и проверка выборок по критерию хи-квадрат.", 7, 7, 135,
       40, 0},
      {kIdOk, ControlKind::DefaultButton, "OK", 49, 57, 50, 14, kTabStop | kGroup},
  };
  return about;
}

}  // namespace

ProgramDefinition DunmereResources() {
  using M = MenuItem;
  ProgramDefinition def;
  def.applicationName = "Dunmere";
  def.menu = {
      FrameworkFileMenu(),
      FrameworkEditMenu(),
      M::Command(kGenerateSample, "Generate sample"),
      M::Command(kPLevels, "P-levels"),
      M::Command(kPower, "Power"),
      M::Command(kTime, "Time"),
      M::Popup("&View", {M::Command(command::kViewBand, "Show 95% &Band"),
                         M::Command(command::kViewPreviousCurve, "Keep &Previous Curve"),
                         M::Command(command::kViewResults, "&Results"), M::Separator(),
                         M::Command(ID_STEP_SAMPLE, "Generate Sample &Step by Step...")}),
      M::Popup("&Help", {M::Command(command::kHelpHowToRead, "How to &Read This Chart"), M::Separator(),
                         M::Command(command::kAppAbout, "&About")}),
  };
  // Entries with id 0 and no picture stand between the run buttons as gaps. Drawing step by step
  // has no button and is reached from the View menu.
  def.toolbar = {
      {kGenerateSample, ":/shell/toolbar/dunmere_sample.svg"},
      {0, {}},
      {kPLevels, ":/shell/toolbar/dunmere_plevels.svg"},
      {0, {}},
      {kPower, ":/shell/toolbar/dunmere_power.svg"},
      {0, {}},
      {kTime, ":/shell/toolbar/dunmere_time.svg"},
  };
  def.buttonSize = {20, 20};
  // A command's string holds a long description, a newline and a short name, so an edit has to
  // keep both halves.
  def.strings = {
      {kResourceId, "Dunmere\n\nDunmere\n\n\nDunmere.Document\nDunmere.Document"},
      {strings::kAppTitle, "Dunmere"},
      {kGenerateSample, "Draw a sample by one of the three methods and test it\nGenerate sample"},
      {ID_STEP_SAMPLE,
       "Draw a sample value by value and see how each value is drawn\nGenerate sample step by step"},
      {kPLevels, "The distribution of the p-levels of repeated tests\nP-levels"},
      {kPower, "The power of the test over the hypotheses 0.05 to 0.95\nPower"},
      {kTime, "The running time of the three methods over 21 values of p\nTime"},
      {command::kViewBand,
       "Show the simultaneous 95% band around the expected line of P-levels, and each rate's interval, alpha "
       "and the true p on the Power curve\nShow 95% Band"},
      {command::kViewPreviousCurve, "Draw the curve of the run before in grey\nKeep Previous Curve"},
      {command::kViewResults,
       "Show or hide the verdict, legend and table of the run beside the chart\nResults"},
  };
  AddFrameworkStrings(def.strings);
  // This assignment replaces the whole list, so it has to come before the program's own keys are
  // added.
  def.accelerators = FrameworkAccelerators();
  def.accelerators.push_back({"F1", command::kHelpHowToRead});
  // The run commands in menu order; no framework key uses Ctrl and a digit.
  def.accelerators.insert(
      def.accelerators.end(),
      {{"Ctrl+1", kGenerateSample}, {"Ctrl+2", kPLevels}, {"Ctrl+3", kPower}, {"Ctrl+4", kTime}});
  def.minTrackSize = {750, 500};
  def.maxTrackSize = Size{1920, 1260};
  def.about = DunmereAbout();
  def.initialTitle = "Untitled - Dunmere";
  def.icon = ":/shell/icons/dunmere.svg";
  def.initialClientSize = {1000, 500};
  return def;
}
