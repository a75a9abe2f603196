// One program's window as data: the resource tables of its menu, toolbar,
// accelerators, strings and About box, its size limits, and the factories of
// its document and view. The shell builds the window from this alone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/outcome.h"
#include "platform/dialog.h"
#include "platform/document.h"
#include "platform/host.h"
#include "platform/surface.h"

// Command identifiers of the framework's own commands.
namespace command {
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
// The recent-file list's four entries.
inline constexpr int kFileMru1 = 57616;
inline constexpr int kFileMruCount = 4;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
// The View menu's display options (ViewOption), ours rather than the framework's.
inline constexpr int kViewBand = 32910;
inline constexpr int kViewPreviousCurve = 32911;
// View > Results: the results panel beside the chart.
inline constexpr int kViewResults = 32912;
// Edit > Random State...: shows the generator's state and sets a new one.
inline constexpr int kEditRandomState = 32920;
// Help > How to Read This Chart (F1): a page on the display on view.
inline constexpr int kHelpHowToRead = 32921;
// Ours: the chart and its data written to a file.
inline constexpr int kFileExportChart = 32901;
inline constexpr int kFileExportCsv = 32902;
}  // namespace command

// String identifiers of the framework's texts.
namespace strings {
inline constexpr int kAppTitle = 57344;
inline constexpr int kIdleMessage = 57345;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;
}  // namespace strings

// An entry of a menu: a command, a separator, or a popup with entries of its own.
struct MenuItem {
  enum class Kind { Command, Separator, Popup };
  Kind kind = Kind::Command;
  int id = 0;
  std::string text;  // with & before the mnemonic
  std::vector<MenuItem> items;

  static MenuItem Command(int id, std::string text) { return {Kind::Command, id, std::move(text), {}}; }
  static MenuItem Separator() { return {Kind::Separator, 0, {}, {}}; }
  static MenuItem Popup(std::string text, std::vector<MenuItem> items) {
    return {Kind::Popup, 0, std::move(text), std::move(items)};
  }
};

// A toolbar button; id 0 is a separator.
struct ToolbarButton {
  int id = 0;
  std::string image;  // resource path of an SVG drawn at the button size
};

// A key (in QKeySequence's portable form, "Ctrl+N") bound to a command.
struct Accelerator {
  std::string keys;
  int id = 0;
};

// The About box: a dialog template with static texts and the OK button, and
// optionally the program icon at a place of its own.
struct AboutBox {
  DialogTemplate dialog;
  bool icon = false;
  int iconX = 0, iconY = 0;  // dialog units; drawn 20 x 20 dialog units
};

struct ProgramDefinition {
  std::string applicationName;  // window titles and message boxes
  std::vector<MenuItem> menu;   // the menu bar, left to right
  std::vector<ToolbarButton> toolbar;
  Size buttonSize;
  // Command id -> "status prompt\ntooltip"; either part may be missing.
  std::map<int, std::string> strings;
  std::vector<Accelerator> accelerators;
  Size minTrackSize;
  std::optional<Size> maxTrackSize;  // none: the system's limit
  AboutBox about;
  std::string initialTitle;
  std::string icon;        // resource path of the program icon (SVG)
  Size initialClientSize;  // the view's size when the window first shows

  std::function<std::unique_ptr<Document>(Host&)> makeDocument;
  std::function<std::unique_ptr<View>(Document&, Host&)> makeView;
  // The experiment file: Save writes it, Open reads it back; a failure's
  // message is shown. Without them Save writes an empty file and Open reads
  // nothing. The view (none in a window without one) saves and takes back
  // what it keeps of its own, the previous curve.
  std::function<Outcome<>(Document&, View*, const std::string& path)> saveFile;
  std::function<Outcome<>(Document&, View*, const std::string& path)> openFile;
  // The settings the window remembers between runs of the program, under
  // their JSON keys: what the document confirmed last, and how it takes
  // stored values back (each read as a file's member; a refused one is
  // ignored). Without them nothing is remembered.
  std::function<std::vector<std::pair<std::string, std::string>>(const Document&)> rememberedSettings;
  // Help > How to Read This Chart: the page on the document's display (its
  // first line the page's heading, paragraphs after blank lines).
  std::function<std::string(const Document&)> howToRead;
  std::function<void(Document&, const std::function<std::optional<std::string>(const std::string&)>&)>
      restoreSettings;

  // The status prompt of a command (the text before the line break), the
  // tooltip (after it); empty when the string table has none.
  std::string Prompt(int id) const;
  std::string Tooltip(int id) const;
  std::string String(int id) const;
};

// Save and Open of a document and its view that keeps a previous curve
// (SaveExperiment and OpenExperiment of the document's own file): the file
// carries the curve on display, and a file the document takes gives the view
// its curve back.
template <class Doc, class DocView>
void BindExperimentFile(ProgramDefinition& def) {
  def.saveFile = [](Document& document, View* view, const std::string& path) {
    const auto previous = view != nullptr ? static_cast<DocView*>(view)->PreviousCurve() : std::nullopt;
    return SaveExperiment(static_cast<Doc&>(document), path, previous ? &*previous : nullptr);
  };
  def.openFile = [](Document& document, View* view, const std::string& path) {
    return OpenExperiment(static_cast<Doc&>(document), path, [view](const auto& previous) {
      if (view != nullptr) static_cast<DocView*>(view)->RestorePreviousCurve(previous);
    });
  };
}
