#include "shell/gui/app_settings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <utility>

#include "shell/gui/program.h"

namespace {

struct Store {
  std::unique_ptr<QSettings> settings;
  QString problem;  // why the settings are in memory; empty when on disk
};

std::map<QString, Store>& Stores() {
  static std::map<QString, Store> stores;
  return stores;
}

// Why `path` cannot hold the settings: unset, relative, the root, or a file.
// A folder not there yet is made, as at the first start on a new account.
QString Unusable(const char* variable, const QString& path) {
  const QString name = QString::fromLatin1(variable);
  if (path.isEmpty()) return QStringLiteral("%1 is not set").arg(name);
  if (!QDir::isAbsolutePath(path)) return QStringLiteral("%1 (%2) is not an absolute path").arg(name, path);
  if (QDir::cleanPath(path) == QDir::rootPath()) return QStringLiteral("%1 is the root folder").arg(name);
  if (QFileInfo::exists(path) && !QFileInfo(path).isDir())
    return QStringLiteral("%1 (%2) is not a folder").arg(name, path);
  return {};
}

// The folder that holds the organisations' folders, as the XDG base
// directories have it, or empty with `problem` saying why there is none.
// Qt's test mode keeps tests out of the user's settings; it is honoured.
QString ConfigBase(QString& problem) {
  const bool testMode = QStandardPaths::isTestModeEnabled();
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored.
  const bool useXdg = !testMode && QDir::isAbsolutePath(xdg);
  const QString place = useXdg ? xdg : qEnvironmentVariable("HOME");
  problem = Unusable(useXdg ? "XDG_CONFIG_HOME" : "HOME", place);
  if (!problem.isEmpty()) return {};
  if (useXdg) return QDir::cleanPath(xdg);
  if (!QFileInfo(place).isDir()) {
    problem = QStringLiteral("HOME (%1) is not a folder").arg(place);
    return {};
  }
  return QDir::cleanPath(place) + (testMode ? QStringLiteral("/.qttest/config") : QStringLiteral("/.config"));
}

// Makes `path` and the folders above it that are missing, private to the
// user as the XDG base directories ask.
bool MakeFolder(const QString& path) {
  if (QFileInfo(path).isDir()) return true;
  const QString parent = QFileInfo(path).absolutePath();
  if (parent == path || !MakeFolder(parent)) return false;
  return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
         QFileInfo(path).isDir();
}

// Empty when the settings can be written in `folder` as `file`.
QString Unwritable(const QString& folder, const QString& file) {
  if (!MakeFolder(folder)) return QStringLiteral("cannot make the folder %1").arg(folder);
  if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
    return QStringLiteral("cannot write in the folder %1").arg(folder);
  if (QFileInfo::exists(file) && !QFileInfo(file).isWritable())
    return QStringLiteral("cannot write the file %1").arg(file);
  return {};
}

QString ConfFile(const QString& base, const QString& organisation, const QString& program) {
  return QStringLiteral("%1/%2/%3.conf").arg(base, organisation, program);
}

void CopyMissing(const QSettings& from, QSettings& to) {
  for (const QString& key : from.allKeys()) {
    if (!to.contains(key)) to.setValue(key, from.value(key));
  }
}

// The old place's keys by what they hold now. Keys it had beyond these were
// never written by the window.
void MoveOldSettings(const QString& oldFile, QSettings& settings, bool remove) {
  if (!QFileInfo::exists(oldFile)) return;
  QSettings old(oldFile, QSettings::IniFormat);
  std::vector<std::pair<QString, QString>> keys = {
      {QStringLiteral("View/%1").arg(command::kViewBand), QStringLiteral("view/showBand")},
      {QStringLiteral("View/%1").arg(command::kViewPreviousCurve), QStringLiteral("view/keepPreviousCurve")},
      {QStringLiteral("File Dialogs/Last Folder"), QStringLiteral("fileDialogs/lastFolder")}};
  for (int i = 1; i <= command::kFileMruCount; ++i)
    keys.emplace_back(QStringLiteral("Recent File List/File%1").arg(i),
                      QStringLiteral("recentFiles/file%1").arg(i));
  for (const auto& [from, to] : keys) {
    if (old.contains(from) && !settings.contains(to)) settings.setValue(to, old.value(from));
  }
  if (!remove) return;
  // The old file goes only once the new one holds its settings.
  settings.sync();
  if (settings.status() != QSettings::NoError) return;
  if (QFile::remove(oldFile)) QDir().rmdir(QFileInfo(oldFile).absolutePath());  // only when empty
}

Store Open(const QString& program) {
  Store store;
  const QString base = ConfigBase(store.problem);
  const QString organisation = QString::fromLatin1(kSettingsOrganization);
  const QString file = base.isEmpty() ? QString() : ConfFile(base, organisation, program);
  const QString oldFile =
      base.isEmpty() ? QString() : ConfFile(base, QString::fromLatin1(kOldSettingsOrganization), program);
  if (store.problem.isEmpty()) store.problem = Unwritable(QFileInfo(file).absolutePath(), file);
  if (store.problem.isEmpty()) {
    store.settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    MoveOldSettings(oldFile, *store.settings, true);
    return store;
  }
  // A path that can be neither made nor written (/dev/null is no folder):
  // QSettings keeps what is set and every save fails without touching a file.
  store.settings =
      std::make_unique<QSettings>(QStringLiteral("/dev/null/%1.conf").arg(program), QSettings::IniFormat);
  if (!file.isEmpty() && QFileInfo(file).isReadable())
    CopyMissing(QSettings(file, QSettings::IniFormat), *store.settings);
  if (!oldFile.isEmpty()) MoveOldSettings(oldFile, *store.settings, false);
  return store;
}

Store& StoreOf(const QString& program) {
  Store& store = Stores()[program];
  if (!store.settings) store = Open(program);
  return store;
}

}  // namespace

QSettings& AppSettings() { return AppSettings(QCoreApplication::applicationName()); }

bool AppSettingsInMemory() { return AppSettingsInMemory(QCoreApplication::applicationName()); }

QSettings& AppSettings(const QString& program) { return *StoreOf(program).settings; }

bool AppSettingsInMemory(const QString& program) { return !StoreOf(program).problem.isEmpty(); }

QString AppSettingsProblem(const QString& program) { return StoreOf(program).problem; }

QString ProgramId(const QString& program) {
  static const QRegularExpression notInName(QStringLiteral("[^A-Za-z0-9_-]"));
  return QString::fromLatin1(kSettingsOrganization) + QLatin1Char('.') + QString(program).remove(notInName);
}

void ForgetAppSettings() { Stores().clear(); }
