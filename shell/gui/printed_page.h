// A printed page: the header (program, experiment, caption, settings, date)
// above the chart, the chart laid out at the window's size and scaled to the
// printable width (to the room left when that is too short), the verdict,
// the legend's swatches and the notes below it.
#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

#include "platform/results.h"

class QPaintDevice;
class QPainter;

struct PageLayout {
  QFont font, bold;
  QList<QRectF> header;  // one per header line
  QRectF chart;          // where the chart goes, in the device's pixels
  double scale = 1.0;    // of the chart's client pixels on the page
  QRectF verdict;
  QList<QRectF> legend;  // each entry's text; its swatch stands left of it
  double swatch = 0;     // the swatch's side
  QList<QRectF> notes;
};

// Every rectangle in the device's pixels, the page's printable area from (0, 0).
PageLayout LayOutPage(const PrintedPage& page, QPaintDevice& device, QSize client);
void DrawPage(QPainter& painter, const PrintedPage& page, const PageLayout& layout,
              const std::function<void(QPainter&)>& drawChart);
