#include "shell/gui/run_gui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/gui/app_settings.h"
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
               "  QT_QPA_PLATFORM=offscreen %s --screenshot window.png\n"
               "or run an experiment on the command line: %s --help\n",
               program, program, program, program);
  return false;
}

}  // namespace

void ShowWindowWithFile(MainWindow& window, const QString& file) {
  window.show();
  if (file.isEmpty()) return;
  // Until the window manager has mapped the window Qt knows no place for it,
  // and a box centred on it would stand at the screen's corner.
  constexpr int kMostMilliseconds = 2000;
  QElapsedTimer waited;
  waited.start();
  while (!(window.windowHandle() != nullptr && window.windowHandle()->isExposed()) &&
         waited.elapsed() < kMostMilliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  window.OpenFile(file);
}

int RunGui(ProgramDefinition def, int argc, char** argv, const std::string& file) {
  const char* program = argc > 0 ? argv[0] : def.applicationName.c_str();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ScreenshotRequest screenshot;
  const std::string wrong = TakeScreenshotOptions(args, screenshot);
  if (!wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", program, wrong.c_str(), kWindowOptionsHelp);
    return 2;
  }
  if (!DisplayAvailable(program)) return 1;
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
  QCoreApplication::setApplicationName(QString::fromStdString(def.applicationName));
  QCoreApplication::setApplicationVersion(QStringLiteral(SIM_VERSION));
  // The desktop entry's name: Wayland shows its icon for the window.
  QGuiApplication::setDesktopFileName(ProgramId(QCoreApplication::applicationName()));

  MainWindow window(std::move(def));
  window.show();
  // The screenshot's answering of message boxes starts first, and the file
  // opens from the event loop once the window is placed: a refusal's message
  // box is then answered, and centred on the window.
  ScheduleScreenshot(window, screenshot, [](int code) { QCoreApplication::exit(code); });
  if (!file.empty()) {
    QTimer::singleShot(0, &window, [&window, path = QString::fromLocal8Bit(file.c_str())] {
      ShowWindowWithFile(window, path);
    });
  }
  return QApplication::exec();
}
