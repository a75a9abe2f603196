// Screenshots for the README: runs a few commands, confirming their dialogs
// as a user pressing Enter would, grabs the window into a PNG and quits.
#pragma once

#include <QString>
#include <vector>

class MainWindow;

struct ScreenshotRequest {
  QString path;
  std::vector<int> commands;
};

// From SIM_SCREENSHOT and SIM_SCREENSHOT_COMMANDS; an empty path when not asked.
ScreenshotRequest ScreenshotFromEnvironment();
// Schedules the commands and the grab on the event loop; the application
// quits after the grab (exit code 1 when the file could not be written).
void ScheduleScreenshot(MainWindow& window, const ScreenshotRequest& request);
