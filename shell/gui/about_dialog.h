// The About box: its template built as every dialog is, and the program
// icon at a place of its own, and under them the build's version.
#pragma once

#include <string>

#include "platform/qt/qt_dialog.h"
#include "shell/gui/program.h"

class AboutDialog : public QtDialog {
  Q_OBJECT

 public:
  // `buildLine` ("Dunmere 1.1, Qt 6.4.2") is shown below the box's own texts.
  AboutDialog(const AboutBox& about, const std::string& iconPath, const std::string& buildLine = {},
              QWidget* parent = nullptr);
};
