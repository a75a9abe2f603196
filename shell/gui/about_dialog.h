// The About box: its template built as every dialog is, and the program
// icon at a place of its own.
#pragma once

#include <string>

#include "platform/qt/qt_dialog.h"
#include "shell/gui/program.h"

class AboutDialog : public QtDialog {
  Q_OBJECT

 public:
  AboutDialog(const AboutBox& about, const std::string& iconPath, QWidget* parent = nullptr);
};
