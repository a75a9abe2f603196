// The About box, built from its template: static texts, the program icon and
// the OK button, laid out in dialog units of the dialog's font.
#pragma once

#include <QDialog>
#include <string>

#include "shell/gui/program.h"

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const AboutBox& about, const std::string& iconPath, QWidget* parent = nullptr);
};
