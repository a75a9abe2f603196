#include "shell/cli/chart_output.h"

#ifdef SIM_HAVE_QT
#include <QGuiApplication>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "platform/qt/chart_export.h"
#endif

bool WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint,
                std::string* error) {
#ifdef SIM_HAVE_QT
  // A headless application object for this one rendering, unless the caller has one.
  std::unique_ptr<QGuiApplication> app;
  if (QGuiApplication::instance() == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "chart";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Qt adopts the user's locale; chart texts are printf-formatted with a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  return ExportChart(path, size, paint, error);
#else
  (void)path;
  (void)size;
  (void)paint;
  if (error) *error = "this build has no chart output (Qt 6 was not found)";
  return false;
#endif
}
