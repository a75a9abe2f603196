#include "shell/cli/chart_output.h"

#ifdef SIM_HAVE_QT
#include <fcntl.h>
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

#include "common/atomic_file.h"
#include "common/signal_cleanup.h"
#include "platform/qt/chart_export.h"
#endif

#ifdef SIM_HAVE_QT
namespace {

constexpr char kRuntimeMarker[] = "chart-runtime-";

// The system's reason of the toolkit's last complaint ("Too many open files").
std::string g_lastReason;

// The command line reports its own failures; the toolkit's diagnostics
// (painter warnings, a missing runtime folder, libpng's "Write Error")
// would only repeat them. A fatal one (no platform plugin could be loaded,
// as under a descriptor limit) would abort the process: it ends instead
// with one line, leaving nothing behind.
void Quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
    if (colon >= 0) g_lastReason = message.mid(colon + 2).toStdString();
    return;
  }
  RemoveRecordedTemporaries();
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

// An empty private folder, recorded for a signal to remove, in the first of
// TMPDIR, /tmp and /var/tmp where one can be made; its name says whose it
// is, and those of processes gone are removed first.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    std::vector<std::string> places;
    if (const std::optional<std::string> tmp = Environment("TMPDIR"); tmp && !tmp->empty())
      places.push_back(*tmp);
    places.insert(places.end(), {"/tmp", "/var/tmp"});
    for (const std::string& place : places) {
      // No descriptor stays open: under a tight limit the platform needs them all.
      const int base = open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (base < 0) continue;
      RemoveLeftovers(base, kRuntimeMarker, true);
      close(base);
      std::string pattern = place + "/" + kRuntimeMarker + TemporaryOwnerTag() + "XXXXXX";
      const SignalBlock block;
      if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
        slot_ = RecordTemporary(AT_FDCWD, path_.c_str(), true);
        return;
      }
    }
  }
  ~RuntimeFolder() {
    if (path_.empty()) return;
    const SignalBlock block;
    rmdir(path_.c_str());
    ForgetTemporary(slot_);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  int slot_ = -1;
  std::string path_;  // "" when none could be made
};

// A headless application for one rendering. The platform starts by looking
// into the desktop's runtime folder, and without one would make its own
// (at the file system's root when TMPDIR names nothing); it is given an
// empty private one, removed at once. Without any place for that, the
// chart is refused.
Outcome<std::unique_ptr<QGuiApplication>> OffscreenApplication() {
  qInstallMessageHandler(Quiet);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::optional<std::string> runtime = Environment("XDG_RUNTIME_DIR");
  const RuntimeFolder folder;
  if (folder.path().empty()) {
    return Failure(
        "no folder for the display platform's runtime files could be made in TMPDIR, /tmp or /var/tmp");
  }
  setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  static int argc = 1;
  static char name[] = "chart";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  Restore("XDG_RUNTIME_DIR", runtime);
  return app;
}

}  // namespace
#endif

Outcome<> WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint) {
#ifdef SIM_HAVE_QT
  std::unique_ptr<QGuiApplication> app;
  if (QGuiApplication::instance() == nullptr) {
    Outcome<std::unique_ptr<QGuiApplication>> started = OffscreenApplication();
    if (!started) return Failure(started.message());
    app = std::move(*started);
  }
  return ExportChart(path, size, paint);
#else
  (void)path;
  (void)size;
  (void)paint;
  return Failure("this build has no chart output (Qt 6 was not found)");
#endif
}
