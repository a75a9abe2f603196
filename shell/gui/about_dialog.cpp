/*
 * Builds a modal dialog from a template through its base class, then adds an optional build line
 * and an optional icon. Both labels are children of the dialog, which deletes them.
 */
#include "shell/gui/about_dialog.h"

#include <QLabel>

#include "shell/gui/images.h"

namespace {

constexpr int kIconPixels = 32;

}  // namespace

AboutDialog::AboutDialog(const AboutBox& about, const std::string& iconPath, const std::string& buildLine,
                         QWidget* parent)
    : QtDialog(about.dialog, parent) {
  setModal(true);
  // The build line goes under the box's own texts, on a row of its own.
  if (!buildLine.empty()) {
    constexpr int kMargin = 7, kRow = 8, kGap = 3;
    auto* build = new QLabel(QString::fromStdString(buildLine), this);
    build->setObjectName(QStringLiteral("buildLine"));
    build->setGeometry(DialogUnitsToPixels(kMargin, about.dialog.height, about.dialog.width - 2 * kMargin,
                                           kRow, BaseUnits()));
    // The row starts at the template's bottom edge, so the dialog grows by 8 + 3 units or the text
    // would be cut off.
    setFixedSize(width(), height() + DialogUnitsToPixels(0, 0, 0, kRow + kGap, BaseUnits()).height());
  }
  if (!about.icon) return;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  icon->setPixmap(RenderSvg(iconPath, QSize(kIconPixels, kIconPixels)));
  // Only the position is converted from dialog units; the size stays in pixels.
  const QRect place = DialogUnitsToPixels(about.iconX, about.iconY, 0, 0, BaseUnits());
  icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
}
