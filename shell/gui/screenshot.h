// Screenshots for the README, asked for on the command line of the window:
//   --screenshot OUT.png [--commands ID,ID,...] [--zoom A,B]
// The window runs the commands, confirms the dialogs of the programs'
// own (parameter dialogs, message boxes, About) as a user pressing Enter
// would, cancels any other (file, print and page dialogs, which would write a
// file or wait for a person), zooms a sample chart as a rectangle dragged
// from A to B of its width would (0 its left edge, 1 its right), grabs itself
// into the PNG and quits.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MainWindow;

struct ScreenshotRequest {
  QString path;  // empty: no screenshot
  std::vector<int> commands;
  std::optional<std::array<double, 2>> zoom = std::nullopt;  // fractions of the chart's width
};

// The window's options and their help lines.
bool IsWindowOption(std::string_view arg);
extern const char* const kWindowOptionsHelp;

// Takes --screenshot, --commands and --zoom (each "--opt VALUE" or "--opt=VALUE") out
// of `args`. Returns "" or what is wrong with them.
std::string TakeScreenshotOptions(std::vector<std::string>& args, ScreenshotRequest& request);

// Schedules the commands and the grab on the event loop; `done` gets 0 once
// the PNG is written, 1 when it could not be or the chart could not zoom.
void ScheduleScreenshot(MainWindow& window, const ScreenshotRequest& request,
                        const std::function<void(int)>& done);
