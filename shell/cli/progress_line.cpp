/*
 * Composes one line of text from a run's counts and elapsed seconds. The count and rate are
 * measured first, and the bar gets the columns left over. Nothing is kept between calls, so the
 * speed is an average since the start.
 */
#include "shell/cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/number_format.h"
#include "common/run_control.h"
#include "shell/gui/progress_text.h"

std::string Duration(double seconds) {
  // Rounding comes before the split, so 3599.6 gives 1:00:00 and not 59:60; negative input becomes
  // 0:00.
  const auto whole = static_cast<long long>(std::max(0.0, std::round(seconds)));
  const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  char text[32];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
  }
  return text;
}

std::string ProgressLine(const RunControl& control, double seconds, int width) {
  const std::string count = ProgressText(control);
  const std::uint64_t total = control.Total();
  if (total == 0 || control.Experiment() == nullptr)
    return count.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  // Capped because `total - done` is unsigned and would wrap if done passed total.
  const std::uint64_t done = std::min(control.Done(), total);
  const double fraction = static_cast<double>(done) / static_cast<double>(total);

  // The rate over the whole run so far: the blocks of a run come in bursts.
  std::string rate = "--:-- left";
  if (done > 0 && seconds > 0) {
    const double perSecond = static_cast<double>(done) / seconds;
    rate = FormatGrouped(static_cast<std::uint64_t>(std::llround(perSecond))) + " " + control.Unit() +
           "/s, " + Duration(static_cast<double>(total - done) / perSecond) + " left";
  }

  // The bar keeps its width from start to end: sized for the widest count and
  // a rate as wide as the whole count per second.
  constexpr int kLeastBar = 10, kMostBar = 40;
  const std::string widest = ProgressText(control, true) + " [] " + FormatGrouped(total) + " " +
                             control.Unit() + "/s, " + Duration(0) + " left";
  // The 4 counts the " [" and "] " around the bar; the max shrinks the bar when the present text
  // outgrows the estimate, as with hours left.
  const int bar =
      std::min(kMostBar, width - static_cast<int>(std::max(widest.size(), count.size() + rate.size() + 4)));
  if (bar < kLeastBar) {
    std::string shorter = count + "  " + rate;
    if (static_cast<int>(shorter.size()) <= width) return shorter;
    return count.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  }
  // Rounded down: 12,000 of 100,000 on 40 columns is 4.8, so 4 '=', the '>' and 35 spaces. A full
  // bar has no '>'.
  const int filled = static_cast<int>(std::floor(fraction * bar));
  std::string line = count + " [";
  line.append(static_cast<std::size_t>(filled), '=');
  if (filled < bar) {
    line += '>';
    line.append(static_cast<std::size_t>(bar - filled - 1), ' ');
  }
  return line + "] " + rate;
}
