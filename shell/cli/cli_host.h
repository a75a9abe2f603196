// The host of a document run from the command line: titles, messages and
// repaints are noted, a job runs to its end (with progress on standard error
// when it is a terminal), and no dialog is ever shown: the command line
// confirms its settings on the document directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

class CliHost : public Host {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetDocumentTitle(const std::string& title) override { documentTitle = title; }
  void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void UpdateAllViews() override { ++updates; }
  // There is no window to show a dialog in: nothing is confirmed.
  bool RunDialog(DialogLogic&) override { return false; }
  bool RunJob(const std::function<void(RunControl&)>& job) override;

  // Progress on standard error while a job runs (when it is a terminal).
  bool showProgress = false;

  std::vector<std::string> titles;
  std::string documentTitle;
  std::vector<std::string> messages;
  int updates = 0;
};
