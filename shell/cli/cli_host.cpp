#include "shell/cli/cli_host.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "common/run_control.h"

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

bool CliHost::RunDialog(DialogLogic& dialog) {
  CliControls controls;
  dialog.OnInitDialog(controls);
  std::map<int, std::string> optionOf;
  for (const FieldEntry& e : entries) {
    if (e.radio) {
      for (int id : e.group) controls.SetChecked(id, id == e.controlId);
    } else {
      controls.SetText(e.controlId, e.text);
    }
    optionOf[e.controlId] = e.option;
    for (int id : e.group) optionOf[id] = e.option;
  }
  const std::vector<FieldEntry> given = std::move(entries);
  entries.clear();
  if (!dialog.OnOK(controls)) {
    const auto it = optionOf.find(controls.focus);
    const std::string option = it != optionOf.end() ? it->second : std::string("a setting");
    refusal = option + ": " + (controls.warnings.empty() ? std::string("refused") : controls.warnings.back());
    return false;
  }
  if (entryCheck) {
    for (const FieldEntry& e : given) {
      if (e.radio) continue;
      if (auto message = entryCheck(dialog, e)) {
        refusal = e.option + ": " + *message;
        return false;
      }
    }
  }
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
  std::thread worker([&] {
    try {
      job(control);
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  bool shown = false;
  while (!done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500) && !done.load()) {
      std::fprintf(stderr, "\r  %5.1f%%", 100.0 * control.Fraction());
      std::fflush(stderr);
      shown = true;
    }
  }
  worker.join();
  if (shown) std::fprintf(stderr, "\r        \r");
  if (failure) std::rethrow_exception(failure);
  return true;
}
