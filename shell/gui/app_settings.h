// The window's settings, where a Linux user looks for them:
// $XDG_CONFIG_HOME (or ~/.config)/<organisation>/<program>.conf, under keys
// that say what they are (view/showBand, recentFiles/file1, ...). Without a
// usable home folder they live in memory for the session, and nothing is
// written anywhere else.
#pragma once

#include <QSettings>
#include <QString>

// The project's reverse-DNS name: the settings' organisation and the prefix
// of the desktop entries, icons and file types.
inline constexpr const char* kSettingsOrganization = SIM_APP_ID_PREFIX;
// Where the settings were kept before, with the View options under their
// command ids; read once and moved.
inline constexpr const char* kOldSettingsOrganization = "Local AppWizard-Generated Applications";

// The settings of the running application (QCoreApplication::applicationName).
QSettings& AppSettings();
bool AppSettingsInMemory();
// The same for a program by name, as a window whose definition names it uses.
QSettings& AppSettings(const QString& program);
bool AppSettingsInMemory(const QString& program);
// Why the settings of `program` live in memory; empty when they are on disk.
QString AppSettingsProblem(const QString& program);

// The reverse-DNS name of a program ("org.example.Quillet02b"): its desktop
// entry's and icon's name, and the name the window gives the desktop.
QString ProgramId(const QString& program);

// Drops every settings object made so far (saving what it holds), so that the
// next call looks at the environment again. Tests change HOME between cases.
void ForgetAppSettings();
