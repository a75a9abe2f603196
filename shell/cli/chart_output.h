// Renders what a view paints into a PNG, SVG or PDF file, headless.
#pragma once

#include <functional>
#include <string>

#include "platform/surface.h"

// Writes the chart whole or not at all; "" on success, else the message
// naming the file and the reason (or that charts are not built in). Renders
// on the offscreen platform whatever the environment names, quietly.
std::string WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint);
