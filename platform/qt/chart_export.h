// Painting a chart off screen: into an image, or into a PNG, SVG or PDF file
// written whole. All need a QGuiApplication (for the fonts), which the
// caller creates.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "common/outcome.h"
#include "platform/surface.h"

using ChartPaint = std::function<void(Surface&)>;

// The chart painted on white at the given size; a null image for an empty
// size, without a QGuiApplication, or when its memory cannot be had.
QImage RenderChart(Size size, const ChartPaint& paint);

// "not enough memory for a WxH chart".
std::string ChartMemoryMessage(Size size);

// Paints the chart straight into a temporary file beside `path`, in the
// format its extension names (.png, .svg, .pdf, any case; the PDF page is
// the chart's size at one point per pixel), and renames it over `path` when
// whole; a failure leaves any earlier file as it was, its message naming the
// file and the reason, or ChartMemoryMessage.
Outcome<> ExportChart(const std::string& path, Size size, const ChartPaint& paint);
