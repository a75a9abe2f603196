#include "platform/qt/chart_export.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <new>
#include <string_view>

#include "common/atomic_file.h"
#include "platform/qt/qt_surface.h"
#include "platform/qt/svg_surface.h"

namespace {

// False without an application object, and also for a plain QCoreApplication.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void PaintOnWhite(QPainter& painter, Size size, const ChartPaint& paint) {
  // A new QImage starts with undefined pixels, so the whole area is filled before the chart is
  // drawn.
  painter.fillRect(QRect(0, 0, size.width, size.height), Qt::white);
  QtSurface surface(painter, size);
  paint(surface);
}

// The temporary file as a device for Qt's writers; what fails is kept by the
// file. Told of a failed write, libpng prints "libpng error: Write Error"
// to standard error itself, beside the one line the caller prints: so the
// PNG's device takes the rest as if written, and the file's error decides.
class FileDevice : public QIODevice {
 public:
  enum Failures { kReported, kKeptByTheFile };
  explicit FileDevice(AtomicFile& file, Failures failures = kReported) : file_(file), failures_(failures) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    const bool written = file_.Write(std::string_view(data, static_cast<std::size_t>(size)));
    return written || failures_ == kKeptByTheFile ? size : -1;
  }

 private:
  AtomicFile& file_;
  Failures failures_;
};

bool PaintPdf(AtomicFile& file, Size size, const QString& title, const ChartPaint& paint) {
  FileDevice device(file);
  QPdfWriter pdf(&device);
  // At 72 dots per inch one unit is one point, so a 600 x 400 chart exactly fills the page of 600
  // x 400 points set below.
  pdf.setResolution(72);
  // ExactMatch keeps Qt from swapping the size for a similar standard one.
  pdf.setPageLayout(QPageLayout(
      QPageSize(QSizeF(size.width, size.height), QPageSize::Point, QString(), QPageSize::ExactMatch),
      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  pdf.setTitle(title);
  QPainter painter;
  if (!painter.begin(&pdf)) return false;
  try {
    PaintOnWhite(painter, size, paint);
  } catch (...) {
    // Ending the page writes it out, which may fail the same way; the
    // file is abandoned either way.
    try {
      // Left to the painter's destructor, an exception from here would end the program.
      painter.end();
    } catch (...) {
    }
    throw;
  }
  return painter.end();
}

Outcome<> Export(const std::string& path, Size size, const ChartPaint& paint) {
  const QString file = QString::fromStdString(path);
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != "png" && suffix != "svg" && suffix != "pdf")
    return Failure("Unknown chart file type \"" + path + "\": the name must end in .png, .svg or .pdf.");
  if (size.width <= 0 || size.height <= 0) {
    return Failure("Cannot export a chart of " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + " pixels.");
  }
  if (!HaveGuiApplication()) return Failure("Chart export needs a QGuiApplication.");

  AtomicFile out(path);
  if (!out.Error().empty()) return Failure(out.Error());
  const QString title = QFileInfo(file).completeBaseName();
  bool painted = false;
  if (suffix == "png") {
    const QImage image = RenderChart(size, paint);
    if (image.isNull()) return Failure(ChartMemoryMessage(size));
    FileDevice device(out, FileDevice::kKeptByTheFile);
    painted = image.save(&device, "PNG");
  } else if (suffix == "svg") {
    SvgSurface svg(out, size, title.toStdString());
    paint(svg);
    svg.Finish();
    painted = true;
  } else {
    painted = PaintPdf(out, size, title, paint);
  }
  // A failed write is the file's reason; a device that could not paint had no memory.
  if (!out.Error().empty()) return Failure(out.Error());
  if (!painted) return Failure(ChartMemoryMessage(size));
  return out.Commit();
}

}  // namespace

std::string ChartMemoryMessage(Size size) {
  return "not enough memory for a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
         " chart";
}

QImage RenderChart(Size size, const ChartPaint& paint) {
  // Callers must test for a null image, which stands for a bad size, no GUI application or no
  // memory.
  if (size.width <= 0 || size.height <= 0 || !HaveGuiApplication()) return QImage();
  QImage image(size.width, size.height, QImage::Format_RGB32);
  // A null image has no memory: painting on it would only warn.
  if (image.isNull()) return image;
  QPainter painter(&image);
  PaintOnWhite(painter, size, paint);
  painter.end();
  return image;
}

Outcome<> ExportChart(const std::string& path, Size size, const ChartPaint& paint) {
  // Only running out of memory becomes a Failure here; other exceptions from `paint` reach the
  // caller.
  try {
    return Export(path, size, paint);
  } catch (const std::bad_alloc&) {
    return Failure(ChartMemoryMessage(size));
  }
}
