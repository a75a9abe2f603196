// Renders what a view paints into a PNG, SVG or PDF file, headless.
#pragma once

#include <functional>
#include <string>

#include "common/outcome.h"
#include "platform/surface.h"

// Writes the chart whole or not at all; a failure names the file and the
// reason (or that charts are not built in). Renders on the offscreen
// platform whatever the environment names, quietly.
Outcome<> WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint);
