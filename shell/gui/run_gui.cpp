#include "shell/gui/run_gui.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/gui/main_window.h"
#include "shell/gui/screenshot.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display Qt would abort; say instead how to run without one.
bool DisplayAvailable(const char* program) {
  if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
  std::fprintf(stderr,
               "%s: no display found. Start it on a desktop, or without one:\n"
               "  xvfb-run -a %s            (Debian/Ubuntu: apt-get install xvfb)\n"
               "  QT_QPA_PLATFORM=offscreen SIM_SCREENSHOT=window.png %s\n"
               "or run an experiment on the command line: %s --help\n",
               program, program, program, program);
  return false;
}

}  // namespace

std::string TakeFileArgument(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) {
      if (a.find('=') == std::string::npos) ++i;  // "--seed 5": the next one is its value
      continue;
    }
    // A word that names no file is a mistyped subcommand, not a document.
    std::error_code error;
    if (a.find_first_of("./") == std::string::npos && !std::filesystem::exists(a, error)) return {};
    std::string file = a;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return file;
  }
  return {};
}

int RunGui(ProgramDefinition def, int argc, char** argv, const std::string& file) {
  const char* program = argc > 0 ? argv[0] : def.applicationName.c_str();
  if (!DisplayAvailable(program)) return 1;
  QApplication application(argc, argv);
  // Qt adopts the user's locale; every number the programs show is printf-formatted with a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
  QCoreApplication::setApplicationName(QString::fromStdString(def.applicationName));

  MainWindow window(std::move(def));
  window.show();
  if (!file.empty()) window.OpenFile(QString::fromLocal8Bit(file.c_str()));
  ScheduleScreenshot(window, ScreenshotFromEnvironment());
  return QApplication::exec();
}
