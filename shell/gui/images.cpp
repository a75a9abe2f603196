/*
 * Draws SVG files into pixmaps and gathers them into icons.
 */
#include "shell/gui/images.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace.
void InitShellResources() { Q_INIT_RESOURCE(shell); }

QPixmap RenderSvg(const std::string& path, QSize size) {
  const QString name = QString::fromStdString(path);
  if (name.isEmpty() || !QFile::exists(name)) return {};
  QSvgRenderer renderer(name);
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size);
  // A new pixmap's pixels are undefined, so they are cleared before anything is painted over them.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon ProgramIcon(const std::string& path) {
  QIcon icon;
  for (int side : {16, 32, 48, 64}) {
    const QPixmap pixmap = RenderSvg(path, QSize(side, side));
    // Null pictures are left out, so a bad path yields an empty icon.
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}
