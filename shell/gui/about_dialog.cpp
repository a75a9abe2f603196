/*
 * Hands the template to the base class, then adds the icon label as a child, or leaves early when
 * the template has no icon.
 */
#include "shell/gui/about_dialog.h"

#include <QLabel>

#include "shell/gui/images.h"

namespace {

constexpr int kIconPixels = 32;

}  // namespace

AboutDialog::AboutDialog(const AboutBox& about, const std::string& iconPath, QWidget* parent)
    : QtDialog(about.dialog, parent) {
  setModal(true);
  if (!about.icon) return;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  icon->setPixmap(RenderSvg(iconPath, QSize(kIconPixels, kIconPixels)));
  // Only the position is converted; the icon's size stays in pixels.
  const QRect place = DialogUnitsToPixels(about.iconX, about.iconY, 0, 0, BaseUnits());
  icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
}
