#include "shell/cli/chart_output.h"

#ifdef SIM_HAVE_QT
#include <unistd.h>

#include <QGuiApplication>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/signal_cleanup.h"
#include "platform/qt/chart_export.h"
#endif

#ifdef SIM_HAVE_QT
namespace {

// The private runtime folder while the application starts, for a fatal
// start to remove; empty otherwise.
char g_runtimeFolder[4096] = {};
// The system's reason of the toolkit's last complaint ("Too many open files").
std::string g_lastReason;

// The command line reports its own failures; the toolkit's diagnostics
// (painter warnings, a missing runtime folder) would only repeat them. A
// fatal one (no platform plugin could be loaded, as under a descriptor
// limit) would abort the process: it ends instead with one line, leaving
// nothing behind.
void Quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
    if (colon >= 0) g_lastReason = message.mid(colon + 2).toStdString();
    return;
  }
  RemoveRecordedTemporaries();
  if (g_runtimeFolder[0] != '\0') rmdir(g_runtimeFolder);
  std::fprintf(stderr, "%s: --chart: the offscreen display platform could not start%s\n",
               program_invocation_short_name,
               g_lastReason.empty() ? "" : (" (" + g_lastReason + ")").c_str());
  std::fflush(stderr);
  _exit(1);
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// A headless application for one rendering. The platform starts by looking
// into the desktop's runtime folder, and without one would make its own in
// /tmp; it is given an empty private one, removed at once.
std::unique_ptr<QGuiApplication> OffscreenApplication() {
  qInstallMessageHandler(Quiet);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::optional<std::string> runtime = Environment("XDG_RUNTIME_DIR");
  const std::string tmp = Environment("TMPDIR").value_or("/tmp");
  std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/chart-runtime-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  const bool made = mkdtemp(folder.data()) != nullptr && folder.size() <= sizeof g_runtimeFolder;
  if (made) {
    setenv("XDG_RUNTIME_DIR", folder.data(), 1);
    std::memcpy(g_runtimeFolder, folder.data(), folder.size());
  }
  static int argc = 1;
  static char name[] = "chart";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  if (made) {
    rmdir(folder.data());
    g_runtimeFolder[0] = '\0';
    Restore("XDG_RUNTIME_DIR", runtime);
  }
  return app;
}

}  // namespace
#endif

Outcome<> WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint) {
#ifdef SIM_HAVE_QT
  std::unique_ptr<QGuiApplication> app;
  if (QGuiApplication::instance() == nullptr) app = OffscreenApplication();
  return ExportChart(path, size, paint);
#else
  (void)path;
  (void)size;
  (void)paint;
  return Failure("this build has no chart output (Qt 6 was not found)");
#endif
}
