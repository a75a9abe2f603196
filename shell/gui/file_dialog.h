// File names asked from the user through Qt's own (non-native) file dialog,
// the same on every desktop and drivable in tests.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum class FileDialogMode { Open, Save };

// The filter of experiment files, and the suffix a name typed without one takes.
inline const QString kExperimentFilter = QStringLiteral("Experiment files (*.json)");
inline const QString kExperimentSuffix = QStringLiteral("json");

// Empty when the user cancelled. `selectedFilter` receives the filter chosen;
// a name typed without a suffix gets `defaultSuffix`. Every dialog opens in
// the folder where the last one chose a file, kept in the application's
// settings from one run to the next.
QString AskFileName(QWidget* parent, const QString& caption, FileDialogMode mode,
                    const QStringList& filters = {}, QString* selectedFilter = nullptr,
                    const QString& defaultSuffix = {});

// The folder the next file dialog opens in.
QString LastFileFolder();
