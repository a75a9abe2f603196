// File names asked from the user through Qt's own (non-native) file dialog,
// the same on every desktop and drivable in tests.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum class FileDialogMode { Open, Save };

// Empty when the user cancelled. `selectedFilter` receives the filter chosen.
QString AskFileName(QWidget* parent, const QString& caption, FileDialogMode mode,
                    const QStringList& filters = {}, QString* selectedFilter = nullptr);
