#include "platform/qt/chart_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "platform/qt/qt_surface.h"

namespace {

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void PaintOnWhite(QPainter& painter, Size size, const std::function<void(Surface&)>& paint) {
  painter.fillRect(QRect(0, 0, size.width, size.height), Qt::white);
  QtSurface surface(painter, size);
  paint(surface);
}

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

QImage RenderChart(Size size, const std::function<void(Surface&)>& paint) {
  if (size.width <= 0 || size.height <= 0 || !HaveGuiApplication()) return QImage();
  QImage image(size.width, size.height, QImage::Format_RGB32);
  QPainter painter(&image);
  PaintOnWhite(painter, size, paint);
  painter.end();
  return image;
}

bool ExportChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint,
                 std::string* error) {
  const QString file = QString::fromStdString(path);
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
    return Fail(error, "Unknown chart file type \"" + path + "\": the name must end in .png, .svg or .pdf.");
  }
  if (size.width <= 0 || size.height <= 0) {
    return Fail(error, "Cannot export a chart of " + std::to_string(size.width) + " x " +
                           std::to_string(size.height) + " pixels.");
  }
  if (!HaveGuiApplication()) return Fail(error, "Chart export needs a QGuiApplication.");

  // Written in full before it replaces the file, so a failure leaves no half chart.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    return Fail(error, "Cannot write \"" + path + "\": " + out.errorString().toStdString());
  }
  if (suffix == "png") {
    const QImage image = RenderChart(size, paint);
    if (!image.save(&out, "PNG")) {
      out.cancelWriting();
      return Fail(error, "Cannot write \"" + path + "\": " + out.errorString().toStdString());
    }
  } else if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(QSize(size.width, size.height));
    svg.setViewBox(QRect(0, 0, size.width, size.height));
    svg.setResolution(96);
    svg.setTitle(QFileInfo(file).completeBaseName());
    QPainter painter(&svg);
    PaintOnWhite(painter, size, paint);
    painter.end();
  } else {
    QPdfWriter pdf(&out);
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(
        QPageSize(QSizeF(size.width, size.height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setTitle(QFileInfo(file).completeBaseName());
    QPainter painter(&pdf);
    PaintOnWhite(painter, size, paint);
    painter.end();
  }
  if (!out.commit()) return Fail(error, "Cannot write \"" + path + "\": " + out.errorString().toStdString());
  return true;
}
