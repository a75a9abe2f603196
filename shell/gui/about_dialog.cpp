#include "shell/gui/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "platform/qt/qt_dialog.h"
#include "shell/gui/images.h"

namespace {

constexpr int kIconPixels = 32;

}  // namespace

AboutDialog::AboutDialog(const AboutBox& about, const std::string& iconPath, QWidget* parent)
    : QDialog(parent) {
  const DialogTemplate& dialog = about.dialog;
  const QFont font = DialogFont(dialog);
  const DialogBaseUnits units = BaseUnitsOf(font);
  setFont(font);
  setWindowTitle(QString::fromStdString(dialog.caption));
  setModal(true);
  setFixedSize(DialogUnitsToPixels(0, 0, dialog.width, dialog.height, units).size());

  if (about.icon) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(RenderSvg(iconPath, QSize(kIconPixels, kIconPixels)));
    const QRect place = DialogUnitsToPixels(about.iconX, about.iconY, 0, 0, units);
    icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
  }
  for (const ControlTemplate& control : dialog.controls) {
    const QRect place = DialogUnitsToPixels(control.x, control.y, control.width, control.height, units);
    const QString text = QString::fromStdString(control.text);
    if (control.kind == ControlKind::DefaultButton || control.kind == ControlKind::Button) {
      auto* button = new QPushButton(text, this);
      button->setGeometry(place);
      button->setDefault(control.kind == ControlKind::DefaultButton);
      button->setAutoDefault(control.kind == ControlKind::DefaultButton);
      if (control.id == kIdOk) connect(button, &QPushButton::clicked, this, &QDialog::accept);
      if (control.id == kIdCancel) connect(button, &QPushButton::clicked, this, &QDialog::reject);
    } else {
      auto* label = new QLabel(text, this);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setGeometry(place);
    }
  }
}
