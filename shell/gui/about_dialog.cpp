#include "shell/gui/about_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "shell/gui/images.h"

namespace {

constexpr int kIconPixels = 32;

int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + denominator / 2) / denominator);
}

}  // namespace

QFont DialogFont(const std::string& face, int points) {
  QFont font;
  // The Windows dialog faces are absent here; a sans face of the same metrics stands in.
  font.setFamilies({QString::fromStdString(face), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPointSize(points);
  return font;
}

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseX = (metrics.horizontalAdvance(letters) + 26) / 52;
  const int baseY = metrics.height();
  return QRect(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(width, baseX, 4), MulDiv(height, baseY, 8));
}

AboutDialog::AboutDialog(const AboutBox& about, const std::string& iconPath, QWidget* parent)
    : QDialog(parent) {
  const DialogTemplate& dialog = about.dialog;
  const QFont font = DialogFont(dialog.fontFace, dialog.fontPoints);
  setFont(font);
  setWindowTitle(QString::fromStdString(dialog.caption));
  setModal(true);
  setFixedSize(DialogUnitsToPixels(font, 0, 0, dialog.width, dialog.height).size());

  if (about.icon) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(RenderSvg(iconPath, QSize(kIconPixels, kIconPixels)));
    const QRect place = DialogUnitsToPixels(font, about.iconX, about.iconY, 0, 0);
    icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
  }
  for (const ControlTemplate& control : dialog.controls) {
    const QRect place = DialogUnitsToPixels(font, control.x, control.y, control.width, control.height);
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
