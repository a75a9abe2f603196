/*
 * Supplies the fixed texts, keys and menus that both programs share, as plain data with no
 * widgets. The command id ties the tables together: the main window makes its actions by id,
 * labels them from the menus first, takes prompts and tooltips from the strings, and attaches the
 * accelerators. A command can therefore have a text and a key here without standing in either
 * menu, as New, Undo, Cut and Paste do.
 */
#include "shell/gui/framework_tables.h"

#include "shell/gui/program.h"

void AddFrameworkStrings(std::map<int, std::string>& strings) {
  // A newline parts the long prompt from the short name used as tooltip; the recent file entries
  // have no second part. Those entries are written out one by one, kFileMru1 to kFileMru1 + 3, so
  // a larger kFileMruCount needs more of them here.
  const std::map<int, std::string> standard = {
      {strings::kIdleMessage, "Ready"},
      {strings::kIndicatorCaps, "CAP"},
      {strings::kIndicatorNum, "NUM"},
      {strings::kIndicatorScroll, "SCRL"},
      {command::kFileNew, "Create a new document\nNew"},
      {command::kFileOpen, "Open an existing document\nOpen"},
      {command::kFileSave, "Save the active document\nSave"},
      {command::kFileSaveAs, "Save the active document with a new name\nSave As"},
      {command::kFilePrintSetup, "Change the printer and printing options\nPrint Setup"},
      {command::kFilePrint, "Print the active document\nPrint"},
      {command::kFileExportChart, "Save the chart as a PNG, SVG or PDF file\nExport Chart"},
      {command::kFileExportCsv, "Save the data on display as a CSV file\nExport Data as CSV"},
      {command::kFilePrintPreview, "Display full pages\nPrint Preview"},
      {command::kEditCopy, "Copy the chart and put it on the Clipboard\nCopy Chart"},
      {command::kEditRandomState, "Show the state of the random numbers and set a new one\nRandom State"},
      {command::kEditCut, "Cut the selection and put it on the Clipboard\nCut"},
      {command::kEditPaste, "Insert Clipboard contents\nPaste"},
      {command::kEditUndo, "Undo the last action\nUndo"},
      {command::kHelpHowToRead, "What the chart on display shows and how to read it\nHow to Read This Chart"},
      {command::kAppAbout, "Display program information, version number and copyright\nAbout"},
      {command::kFileMru1, "Open this document"},
      {command::kFileMru1 + 1, "Open this document"},
      {command::kFileMru1 + 2, "Open this document"},
      {command::kFileMru1 + 3, "Open this document"},
      {command::kAppExit, "Quit the application; prompts to save documents\nExit"},
      {command::kNextPane, "Switch to the next window pane\nNext Pane"},
      {command::kPrevPane, "Switch back to the previous window pane\nPrevious Pane"},
      {command::kViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
      {command::kViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
  };
  // `insert` skips ids already in the map, so a text the program put there before this call wins
  // over the standard one.
  strings.insert(standard.begin(), standard.end());
}

std::vector<Accelerator> FrameworkAccelerators() {
  // Order matters where a command has two keys: the main window collects them in this order and
  // names the first in the tooltip. Copy gets Ctrl+C, then Ctrl+Ins, and shows Ctrl+C.
  return {
      {"Ctrl+N", command::kFileNew},
      {"Ctrl+O", command::kFileOpen},
      {"Ctrl+S", command::kFileSave},
      {"Ctrl+P", command::kFilePrint},
      {"Ctrl+Z", command::kEditUndo},
      {"Ctrl+X", command::kEditCut},
      {"Ctrl+C", command::kEditCopy},
      {"Ctrl+V", command::kEditPaste},
      {"Alt+Backspace", command::kEditUndo},
      {"Shift+Del", command::kEditCut},
      {"Ctrl+Ins", command::kEditCopy},
      {"Shift+Ins", command::kEditPaste},
      {"F6", command::kNextPane},
      {"Shift+F6", command::kPrevPane},
  };
}

MenuItem FrameworkFileMenu() {
  using M = MenuItem;
  std::vector<MenuItem> items = {
      M::Command(command::kFileOpen, "&Open..."),
      M::Command(command::kFileSave, "&Save"),
      M::Command(command::kFileSaveAs, "Save &As..."),
      M::Separator(),
      M::Command(command::kFilePrint, "&Print..."),
      M::Command(command::kFileExportChart, "Export &Chart..."),
      M::Command(command::kFileExportCsv, "Export &Data as CSV..."),
      M::Separator(),
  };
  // The main window names the entries after the files; unused ones are hidden.
  for (int i = 0; i < command::kFileMruCount; ++i)
    items.push_back(M::Command(command::kFileMru1 + i, "Recent File"));
  // The main window keeps the first recent entry visible even with no files, so this separator
  // never meets the one above the list.
  items.push_back(M::Separator());
  items.push_back(M::Command(command::kAppExit, "E&xit"));
  return M::Popup("&File", std::move(items));
}

MenuItem FrameworkEditMenu() {
  return MenuItem::Popup("&Edit",
                         {MenuItem::Command(command::kEditCopy, "&Copy Chart"), MenuItem::Separator(),
                          MenuItem::Command(command::kEditRandomState, "Random &State...")});
}
