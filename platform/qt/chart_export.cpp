#include "platform/qt/chart_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <new>
#include <string_view>

#include "common/atomic_file.h"
#include "platform/qt/qt_surface.h"

namespace {

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void PaintOnWhite(QPainter& painter, Size size, const ChartPaint& paint) {
  painter.fillRect(QRect(0, 0, size.width, size.height), Qt::white);
  QtSurface surface(painter, size);
  paint(surface);
}

// Paints on a device that streams into `buffer`; the painter is checked
// before any drawing, so a device that cannot start paints nothing.
template <class Device>
bool PaintVector(Device& device, Size size, const ChartPaint& paint) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  PaintOnWhite(painter, size, paint);
  return painter.end();
}

std::string Render(const std::string& path, Size size, const ChartPaint& paint, QByteArray* bytes) {
  const QString file = QString::fromStdString(path);
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != "png" && suffix != "svg" && suffix != "pdf")
    return "Unknown chart file type \"" + path + "\": the name must end in .png, .svg or .pdf.";
  if (size.width <= 0 || size.height <= 0) {
    return "Cannot export a chart of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
           " pixels.";
  }
  if (!HaveGuiApplication()) return "Chart export needs a QGuiApplication.";

  QBuffer buffer(bytes);
  buffer.open(QIODevice::WriteOnly);
  bool painted = false;
  if (suffix == "png") {
    const QImage image = RenderChart(size, paint);
    if (image.isNull()) return ChartMemoryMessage(size);
    painted = image.save(&buffer, "PNG");
  } else if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size.width, size.height));
    svg.setViewBox(QRect(0, 0, size.width, size.height));
    svg.setResolution(96);
    svg.setTitle(QFileInfo(file).completeBaseName());
    painted = PaintVector(svg, size, paint);
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(
        QPageSize(QSizeF(size.width, size.height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setTitle(QFileInfo(file).completeBaseName());
    painted = PaintVector(pdf, size, paint);
  }
  if (!painted || bytes->isEmpty()) return ChartMemoryMessage(size);
  return std::string();
}

}  // namespace

std::string ChartMemoryMessage(Size size) {
  return "not enough memory for a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
         " chart";
}

QImage RenderChart(Size size, const ChartPaint& paint) {
  if (size.width <= 0 || size.height <= 0 || !HaveGuiApplication()) return QImage();
  QImage image(size.width, size.height, QImage::Format_RGB32);
  // A null image has no memory: painting on it would only warn.
  if (image.isNull()) return image;
  QPainter painter(&image);
  PaintOnWhite(painter, size, paint);
  painter.end();
  return image;
}

std::string RenderChartFile(const std::string& path, Size size, const ChartPaint& paint, QByteArray* bytes) {
  try {
    return Render(path, size, paint, bytes);
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return ChartMemoryMessage(size);
  }
}

std::string ExportChart(const std::string& path, Size size, const ChartPaint& paint) {
  QByteArray bytes;
  std::string error = RenderChartFile(path, size, paint, &bytes);
  if (!error.empty()) return error;
  return WriteFileAtomically(path,
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
