// Painting a chart off screen: into an image, or into a PNG, SVG or PDF file.
// Both need a QGuiApplication (for the fonts), which the caller creates.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "platform/surface.h"

// The chart painted on white at the given size; a null image for an empty size
// or without a QGuiApplication.
QImage RenderChart(Size size, const std::function<void(Surface&)>& paint);

// Writes the chart at the given size to path, the format chosen by the
// extension (.png, .svg, .pdf, any case); the PDF page is the chart's size at
// one point per pixel. False with the reason in *error (when given) for an
// unknown extension, an empty size or a file that cannot be written.
bool ExportChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint,
                 std::string* error);
