#include "shell/cli/cli_host.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "common/run_control.h"
#include "common/signal_cleanup.h"
#include "platform/file_checks.h"

std::string CliControls::Text(int id) const {
  auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

void CliControls::SetText(int id, const std::string& text) { texts[id] = text; }

bool CliControls::Checked(int id) const {
  auto it = checks.find(id);
  return it != checks.end() && it->second;
}

void CliControls::SetChecked(int id, bool checked) { checks[id] = checked; }

namespace {

void Enter(Controls& controls, const FieldEntry& e) {
  if (!e.field->IsEdit()) {
    for (int id : e.field->choiceIds) controls.SetChecked(id, id == e.button);
  } else {
    controls.SetText(e.field->id, e.text);
  }
}

}  // namespace

bool CliHost::RunDialog(DialogLogic& dialog) {
  const std::vector<FieldEntry> given = std::move(entries);
  entries.clear();
  std::vector<std::pair<const FieldRow*, double>> exact;
  for (const FieldEntry& e : given) {
    CliControls controls;
    dialog.OnInitDialog(controls);
    Enter(controls, e);
    bool kept = dialog.OnOK(controls);
    if (kept && e.field->IsEdit() && fields != nullptr) {
      const std::optional<double> typed = ScanDouble(e.text);
      const std::optional<double> read = fields->value(dialog, *e.field);
      kept = typed && read && *typed == *read && e.field->Accepts(*read);
    }
    const std::optional<double> typed = ScanDouble(e.text);
    if (!kept && typed && fields != nullptr && fields->set && LostToShownDigits(*e.field, *typed)) {
      exact.push_back({e.field, *typed});
      kept = true;
    }
    if (!kept) {
      refusal = "--" + std::string(e.field->option) + ": " + e.field->RangeMessage();
      return false;
    }
  }
  CliControls controls;
  dialog.OnInitDialog(controls);
  if (!dialog.OnOK(controls)) {
    refusal = "a setting: " + (controls.warnings.empty() ? std::string("refused") : controls.warnings.back());
    return false;
  }
  for (const auto& [row, value] : exact) fields->set(dialog, *row, value);
  return true;
}

bool CliHost::RunJob(const std::function<void(RunControl&)>& job) {
  RunControl control;
  if (!showProgress) {
    job(control);
    return true;
  }
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        job(control);
      } catch (...) {
        failure = std::current_exception();
      }
      done.store(true);
    });
  } catch (const std::system_error&) {
    // Without a thread to spare the run goes on here, without progress.
    job(control);
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  bool shown = false;
  while (!done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500) && !done.load()) {
      SetOpenLine(true);  // before the figure: an interrupt ends the line before the process goes
      std::fprintf(stderr, "\r  %5.1f%%", 100.0 * control.Fraction());
      std::fflush(stderr);
      shown = true;
    }
  }
  worker.join();
  if (shown) std::fprintf(stderr, "\r        \r");
  SetOpenLine(false);
  if (failure) std::rethrow_exception(failure);
  return true;
}
