#include <utility>

#include "power/app/quillet_program.h"
#include "shell/gui/framework_tables.h"
#include "shell/gui/program.h"

namespace {

constexpr int kResourceId = 128;
constexpr int kMenuSampleTest = 32780, kMenuPLevels = 32781, kMenuSpeedtest = 32782, kMenuSettings = 32783;
constexpr int kBarSettings = 32775, kBarSampleTest = 32776, kBarSpeedtest = 32778, kBarPLevels = 32779;

AboutBox QuilletAbout() {
  AboutBox about;
  about.dialog.resourceId = 100;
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
  def.resourceId = kResourceId;
  def.menu = {
      FrameworkFileMenu(),
      FrameworkEditMenu(),
      M::Popup("&View", {M::Command(command::kViewToolbar, "&Toolbar"),
                         M::Command(command::kViewStatusBar, "&Status Bar")}),
      M::Popup("&Model", {M::Command(kMenuSampleTest, "&Sample test"), M::Command(kMenuPLevels, "&PLevels"),
                          M::Command(kMenuSpeedtest, "Speed&test"), M::Separator(),
                          M::Command(kMenuSettings, "S&ettings...")}),
      M::Popup("&Help", {M::Command(command::kAppAbout, "&About")}),
  };
  def.toolbar = {
      {kBarSampleTest, ":/shell/toolbar/quillet_sample.svg"},
      {kBarPLevels, ":/shell/toolbar/quillet_plevels.svg"},
      {kBarSpeedtest, ":/shell/toolbar/quillet_speed.svg"},
      {0, {}},
      {kBarSettings, ":/shell/toolbar/quillet_settings.svg"},
      {0, {}},
      {command::kAppAbout, ":/shell/toolbar/quillet_about.svg"},
  };
  def.buttonSize = {16, 15};
  def.strings = {
      {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
      {kResourceId, "Quillet0.2b\n\nQuillet0.2b\n\n\nQuillet02b.Document\nQuillet0.2b.Document"},
      {kBarSettings, "Settings\nSettings"},
      {kBarSampleTest, "Sample test\nSample test"},
      {kBarSpeedtest, "Speedtest\nSpeedtest"},
      {kBarPLevels, "P-Levels\nP-Levels"},
      {strings::kAppTitle, "Quillet0.2b"},
  };
  // A menu item says what its toolbar button says.
  for (auto [item, button] :
       {std::pair{kMenuSampleTest, kBarSampleTest}, std::pair{kMenuPLevels, kBarPLevels},
        std::pair{kMenuSpeedtest, kBarSpeedtest}, std::pair{kMenuSettings, kBarSettings}})
    def.strings[item] = def.strings[button];
  AddFrameworkStrings(def.strings);
  def.accelerators = FrameworkAccelerators();
  def.minTrackSize = {600, 400};
  def.about = QuilletAbout();
  def.initialTitle = "Untitled - Quillet0.2b";
  def.icon = ":/shell/icons/quillet.svg";
  def.initialClientSize = {745, 405};
  return def;
}
