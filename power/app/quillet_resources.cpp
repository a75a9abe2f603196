/*
 * Fills in the parts of the window program that are plain data: menus, toolbar, texts, keys, sizes
 * and the About box. Menu and toolbar use separate ids for the same four document commands, and
 * the document's command table maps both to one handler. The texts are written once under the
 * toolbar ids and then copied to the menu ids. Framework entries are merged in from shared
 * functions.
 */
#include <utility>

#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "shell/gui/framework_tables.h"
#include "shell/gui/program.h"

namespace {

constexpr int kResourceId = 128;
// The document's commands, which the menu and the toolbar send.
using namespace quillet_command;

// The labels start at 40 to leave room for the icon at 11. The OK button ends at 178 + 50 = 228,
// which leaves 7 of the 235 width, the same as its distance from the top.
AboutBox QuilletAbout() {
  AboutBox about;
  about.dialog.caption = "About Quillet";
  about.dialog.width = 235;
  about.dialog.height = 55;
  about.dialog.controls = {
      {kIdStatic, ControlKind::Label, "Quillet Version " SIM_VERSION, 40, 10, 119, 8, 0},
      {kIdStatic, ControlKind::Label, "Simulation of the power distribution", 40, 25, 119, 8, 0},
      {kIdOk, ControlKind::DefaultButton, "OK", 178, 7, 50, 14, kTabStop | kGroup},
  };
  about.icon = true;
  about.iconX = 11;
  about.iconY = 17;
  return about;
}

}  // namespace

ProgramDefinition QuilletResources() {
  using M = MenuItem;
  ProgramDefinition def;
  def.applicationName = "Quillet0.2b";
  def.menu = {
      FrameworkFileMenu(),
      FrameworkEditMenu(),
      M::Popup("&View", {M::Command(command::kViewToolbar, "&Toolbar"),
                         M::Command(command::kViewStatusBar, "&Status Bar"), M::Separator(),
                         M::Command(command::kViewBand, "Show 95% &Band"),
                         M::Command(command::kViewPreviousCurve, "Keep &Previous Curve"),
                         M::Command(command::kViewResults, "&Results")}),
      M::Popup("&Model", {M::Command(kMenuSampleTest, "&Sample test"), M::Command(kMenuPLevels, "&PLevels"),
                          M::Command(kMenuSpeedtest, "Speed&test"), M::Separator(),
                          M::Command(kMenuSettings, "S&ettings...")}),
      M::Popup("&Help", {M::Command(command::kHelpHowToRead, "How to &Read This Chart"), M::Separator(),
                         M::Command(command::kAppAbout, "&About")}),
  };
  // Each id needs a text in the string table below; the entries with id 0 carry no command and no
  // picture.
  def.toolbar = {
      {kToolSampleTest, ":/shell/toolbar/quillet_sample.svg"},
      {kToolPLevels, ":/shell/toolbar/quillet_plevels.svg"},
      {kToolSpeedtest, ":/shell/toolbar/quillet_speed.svg"},
      {0, {}},
      {kToolSettings, ":/shell/toolbar/quillet_settings.svg"},
      {0, {}},
      {command::kAppAbout, ":/shell/toolbar/quillet_about.svg"},
  };
  def.buttonSize = {16, 15};
  // A command's text is a longer description, a newline and a short name. The four document
  // commands appear only under their toolbar ids, so they must be in the table before the loop
  // below copies them.
  def.strings = {
      {kResourceId, "Quillet0.2b\n\nQuillet0.2b\n\n\nQuillet02b.Document\nQuillet0.2b.Document"},
      {kToolSettings, "Settings\nSettings"},
      {kToolSampleTest, "Sample test\nSample test"},
      {kToolSpeedtest, "Speedtest\nSpeedtest"},
      {kToolPLevels, "P-Levels\nP-Levels"},
      {strings::kAppTitle, "Quillet0.2b"},
      {command::kViewBand,
       "Show the simultaneous 95% band around the expected line of P-Levels\nShow 95% Band"},
      {command::kViewPreviousCurve, "Draw the curve of the run before in grey\nKeep Previous Curve"},
      {command::kViewResults,
       "Show or hide the verdict, legend and table of the run beside the chart\nResults"},
  };
  // A menu item says what its toolbar button says.
  for (auto [item, button] :
       {std::pair{kMenuSampleTest, kToolSampleTest}, std::pair{kMenuPLevels, kToolPLevels},
        std::pair{kMenuSpeedtest, kToolSpeedtest}, std::pair{kMenuSettings, kToolSettings}})
    def.strings[item] = def.strings[button];
  AddFrameworkStrings(def.strings);
  def.accelerators = FrameworkAccelerators();
  // Added after the assignment above, which would otherwise replace it.
  def.accelerators.push_back({"F1", command::kHelpHowToRead});
  def.minTrackSize = {600, 400};
  def.about = QuilletAbout();
  def.initialTitle = "Untitled - Quillet0.2b";
  def.icon = ":/shell/icons/quillet.svg";
  // With the chart's default margins this leaves a plot of 745 - 45 - 200 = 500 by 405 - 80 - 25 =
  // 300 pixels.
  def.initialClientSize = {745, 405};
  return def;
}
