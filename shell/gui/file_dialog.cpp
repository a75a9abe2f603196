/*
 * Asks for one file name and carries the folder of each accepted choice over to the next dialog
 * through a single settings key, which AskFileName writes and LastFileFolder reads.
 */
#include "shell/gui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "shell/gui/app_settings.h"

namespace {

const QString kLastFolderKey = QStringLiteral("fileDialogs/lastFolder");

}  // namespace

QString LastFileFolder() {
  const QString folder = AppSettings().value(kLastFolderKey).toString();
  // A folder removed since falls back to the working directory, as at the first run.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

QString AskFileName(QWidget* parent, const QString& caption, FileDialogMode mode, const QStringList& filters,
                    QString* selectedFilter, const QString& defaultSuffix) {
  QFileDialog dialog(parent, caption, LastFileFolder());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (mode == FileDialogMode::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
  // A cancel leaves before the two writes below, so the caller's `selectedFilter` and the
  // remembered folder keep their old values.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (selectedFilter != nullptr) *selectedFilter = dialog.selectedNameFilter();
  QString chosen = dialog.selectedFiles().front();
  // Only the folder is kept: /data/run.json stores /data. It is stored before the caller opens or
  // saves the file, so a failure there still moves the next dialog.
  AppSettings().setValue(kLastFolderKey, QFileInfo(chosen).absolutePath());
  return chosen;
}
