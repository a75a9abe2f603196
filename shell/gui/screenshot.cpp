/*
 * Takes the window options out of the argument list, then drives the window from timers to a saved
 * picture. Parsing fills a request, and one without a path schedules nothing. Otherwise the
 * commands run after one pause, and the zoom and the grab follow after a second. Meanwhile a
 * repeating timer answers modal dialogs, because a command that opens one does not return until it
 * closes. The outcome reaches the caller as an exit code through its callback.
 */
#include "shell/gui/screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/qt/qt_dialog.h"
#include "shell/gui/about_dialog.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/main_window.h"

namespace {

constexpr int kSettleMilliseconds = 300;
// Shorter than the settling time, so a dialog left open by the last command meets a poll before
// the grab.
constexpr int kDialogPollMilliseconds = 100;
constexpr std::string_view kScreenshot = "--screenshot";
constexpr std::string_view kCommands = "--commands";
constexpr std::string_view kZoom = "--zoom";

// Only the programs' own dialogs are confirmed; a file, print or page dialog
// is cancelled, so that nothing is written and nothing waits for a person.
void AnswerModalDialog() {
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  // A progress dialog is left alone, since pressing its button would cancel the work it reports.
  if (dialog == nullptr || qobject_cast<QProgressDialog*>(dialog) != nullptr) return;
  const bool ours = qobject_cast<QtDialog*>(dialog) != nullptr ||
                    qobject_cast<AboutDialog*>(dialog) != nullptr ||
                    qobject_cast<QMessageBox*>(dialog) != nullptr;
  if (!ours) {
    dialog->reject();
    return;
  }
  // Clicking the default button runs whatever is connected to it, which a bare accept() would
  // skip; that is kept for dialogs without one.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      button->click();
      return;
    }
  }
  dialog->accept();
}

// Each part must be a positive whole number to its last character, so "12,,13" and "12x" fail,
// while a comma at the very end is tolerated. On failure the ids read so far stay in `commands`.
bool ReadCommands(std::string_view text, std::vector<int>& commands) {
  commands.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    int id = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
    if (ec != std::errc() || end != part.data() + part.size() || id <= 0) return false;
    commands.push_back(id);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !commands.empty();
}

// "A,B": two fractions of the chart's width, 0 to 1, apart.
bool ReadZoom(std::string_view text, std::array<double, 2>& zoom) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view parts[] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string_view part = parts[i];
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), zoom[i]);
    // Written as a negated range test so that "nan", which from_chars accepts, is refused too. In
    // "0.1,0.2,0.3" the second part is "0.2,0.3", which fails for its unread rest.
    if (ec != std::errc() || end != part.data() + part.size() || !(zoom[i] >= 0 && zoom[i] <= 1))
      return false;
  }
  return zoom[0] != zoom[1];
}

}  // namespace

const char* const kWindowOptionsHelp =
    "window options:\n"
    "  --screenshot OUT.png   open the window, run the --commands, save a PNG of it and quit\n"
    "  --commands ID,ID,...   command ids run before the screenshot; their dialogs are\n"
    "                         confirmed, file and print dialogs cancelled\n"
    "  --zoom A,B             zoom a sample chart as a rectangle dragged from A to B of\n"
    "                         its width would (fractions, 0 the left edge, 1 the right)\n";

bool IsWindowOption(std::string_view arg) {
  for (std::string_view option : {kScreenshot, kCommands, kZoom}) {
    // The name must end there or be followed by '=', so "--zoomed" is not taken for "--zoom".
    if (arg == option ||
        (arg.size() > option.size() && arg.substr(0, option.size()) == option && arg[option.size()] == '='))
      return true;
  }
  return false;
}

// Returns an empty string on success, otherwise the message to show. `args` loses the window
// options only on success, but `request` may already be partly filled when an error returns. A
// repeated option replaces the earlier value.
std::string TakeScreenshotOptions(std::vector<std::string>& args, ScreenshotRequest& request) {
  std::vector<std::string> rest;
  bool commandsGiven = false, zoomGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsWindowOption(arg)) {
      rest.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return name + " needs a value";
    }
    if (name == kScreenshot) {
      if (value.empty()) return "--screenshot needs a file name";
      request.path = QString::fromStdString(value);
    } else if (name == kCommands) {
      if (!ReadCommands(value, request.commands)) return "--commands takes command ids such as 32772,32775";
      commandsGiven = true;
    } else {
      std::array<double, 2> zoom{};
      if (!ReadZoom(value, zoom)) return "--zoom takes two different fractions from 0 to 1 such as 0.3,0.38";
      request.zoom = zoom;
      zoomGiven = true;
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (commandsGiven && request.path.isEmpty()) return "--commands goes with --screenshot";
  if (zoomGiven && request.path.isEmpty()) return "--zoom goes with --screenshot";
  args = std::move(rest);
  return {};
}

// Returns at once; the work needs a running event loop. The callbacks copy `request` and `done`,
// which may be gone by then, and have the window as context, so they do not run once it is
// destroyed.
void ScheduleScreenshot(MainWindow& window, const ScreenshotRequest& request,
                        const std::function<void(int)>& done) {
  if (request.path.isEmpty()) return;
  auto* answer = new QTimer(&window);
  QObject::connect(answer, &QTimer::timeout, &window, &AnswerModalDialog);
  answer->start(kDialogPollMilliseconds);
  QTimer::singleShot(kSettleMilliseconds, &window, [&window, request, answer, done] {
    // As a person would run them, so the status bar says what it would say.
    for (int id : request.commands) window.Trigger(id);
    // Message boxes the commands leave behind are answered until the grab.
    QTimer::singleShot(kSettleMilliseconds, &window, [&window, request, done, answer] {
      // No dialog is answered from here on.
      answer->stop();
      if (request.zoom) {
        ChartView& chart = *window.chartView();
        // Turns a fraction into a pixel column of the chart at its present width: 0.3 of 800
        // pixels is column 240. Hence the zoom waits until the window is laid out.
        const auto column = [&chart](double at) { return static_cast<int>(std::lround(at * chart.width())); };
        if (!chart.ZoomToColumns(column((*request.zoom)[0]), column((*request.zoom)[1]))) {
          std::fprintf(stderr, "--zoom: the chart on display has no cells to zoom into\n");
          done(1);
          return;
        }
      }
      const QString& path = request.path;
      // grab() renders the widget itself rather than copying the screen, so it needs no visible
      // display. The format is PNG whatever the file's extension.
      const bool saved = window.grab().save(path, "PNG");
      if (!saved) std::fprintf(stderr, "could not write the screenshot %s\n", qPrintable(path));
      done(saved ? 0 : 1);
    });
  });
}
