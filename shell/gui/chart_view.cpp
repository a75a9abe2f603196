#include "shell/gui/chart_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "common/atomic_file.h"
#include "platform/document.h"
#include "platform/qt/chart_export.h"
#include "platform/qt/qt_surface.h"
#include "shell/gui/file_dialog.h"

namespace {

const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kSvgFilter = QStringLiteral("SVG image (*.svg)");
const QString kPdfFilter = QStringLiteral("PDF document (*.pdf)");
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)");

// The extension a filter such as "PNG image (*.png)" stands for.
QString FilterExtension(const QString& filter) {
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  const qsizetype close = filter.indexOf(QLatin1Char(')'), star);
  return star < 0 || close < 0 ? QString() : filter.mid(star + 1, close - star - 1);
}

// A name typed without an extension takes the one of the chosen filter.
QString WithExtension(const QString& path, const QString& filter) {
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  return path + FilterExtension(filter);
}

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  menu_ = new QMenu(this);
  copyChart_ = menu_->addAction(QStringLiteral("&Copy Chart"), this, &ChartView::CopyChart);
  saveChart_ = menu_->addAction(QStringLiteral("Save Chart &As..."), this, &ChartView::AskAndSaveChart);
  saveCsv_ = menu_->addAction(QStringLiteral("Save &Data as CSV..."), this, &ChartView::AskAndSaveCsv);
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Every paint draws the whole client area, so a resize shows no leftovers.
  painter.fillRect(rect(), Qt::white);
  if (view_ == nullptr) return;
  QtSurface surface(painter, Size{width(), height()});
  view_->OnDraw(surface);
}

QImage ChartView::RenderImage() {
  const Size size{width(), height()};
  return RenderChart(size, [this](Surface& surface) {
    if (view_ != nullptr) view_->OnDraw(surface);
  });
}

bool ChartView::Print(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  if (view_ != nullptr) {
    // No scaling: the window's pixels become printer dots.
    QtSurface surface(painter, Size{width(), height()});
    view_->OnDraw(surface);
  }
  return painter.end();
}

PrintResult ChartView::PrintWithDialog(QPrinter& printer) {
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, 1);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return PrintResult::Cancelled;
  return Print(printer) ? PrintResult::Printed : PrintResult::Failed;
}

void ChartView::CopyChart() { QGuiApplication::clipboard()->setImage(RenderImage()); }

bool ChartView::SaveChart(const QString& path, QString* error) {
  std::string message;
  const bool saved = ExportChart(
      path.toStdString(), Size{width(), height()},
      [this](Surface& surface) {
        if (view_ != nullptr) view_->OnDraw(surface);
      },
      &message);
  if (!saved && error != nullptr) *error = QString::fromStdString(message);
  return saved;
}

bool ChartView::SaveCsv(const QString& path, QString* error) {
  const std::string data = csv_ ? csv_() : std::string();
  if (data.empty()) {
    if (error != nullptr) *error = QStringLiteral("There are no data to save.");
    return false;
  }
  const std::string failed = WriteFileAtomically(path.toStdString(), data);
  if (!failed.empty() && error != nullptr) *error = QString::fromStdString(failed);
  return failed.empty();
}

void ChartView::UpdateActions() {
  const bool haveView = view_ != nullptr;
  copyChart_->setEnabled(haveView);
  saveChart_->setEnabled(haveView);
  saveCsv_->setEnabled(csv_ && !csv_().empty());
}

void ChartView::contextMenuEvent(QContextMenuEvent* event) {
  UpdateActions();
  menu_->exec(event->globalPos());
}

void ChartView::AskAndSaveChart() {
  QString filter;
  const QString path = AskFileName(this, QStringLiteral("Save Chart"), FileDialogMode::Save,
                                   {kPngFilter, kSvgFilter, kPdfFilter}, &filter);
  if (path.isEmpty()) return;
  QString error;
  if (!SaveChart(WithExtension(path, filter), &error)) Warn(error);
}

void ChartView::AskAndSaveCsv() {
  QString filter;
  const QString path =
      AskFileName(this, QStringLiteral("Save Data"), FileDialogMode::Save, {kCsvFilter}, &filter);
  if (path.isEmpty()) return;
  QString error;
  if (!SaveCsv(WithExtension(path, filter), &error)) Warn(error);
}

void ChartView::Warn(const QString& text) { QMessageBox::warning(this, messageTitle_, text); }
