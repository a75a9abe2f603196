// The framework's own entries of the resource tables, the same in both
// programs: the texts of its commands and panes, and the accelerator table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/gui/program.h"

void AddFrameworkStrings(std::map<int, std::string>& strings);
std::vector<Accelerator> FrameworkAccelerators();
// The File menu: Open, Save, Save As, printing and export, the recent files, and Exit.
MenuItem FrameworkFileMenu();
// The Edit menu: Copy Chart, and Random State...
MenuItem FrameworkEditMenu();
