// Renders what a view paints into a PNG, SVG or PDF file, headless.
#pragma once

#include <functional>
#include <string>

#include "platform/surface.h"

// False with a message in *error when charts are not built in or the file
// cannot be written.
bool WriteChart(const std::string& path, Size size, const std::function<void(Surface&)>& paint,
                std::string* error);
