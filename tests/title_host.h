// A host for tests of views and of the command line: it notes the titles it
// is given, answers every dialog with Cancel and runs every job to its end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "platform/host.h"

class TitleHost : public Host {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetDocumentTitle(const std::string& title) override { documentTitles.push_back(title); }
  void ShowMessage(const std::string&, MessageIcon) override {}
  void UpdateAllViews() override {}
  bool RunDialog(DialogLogic&) override { return false; }
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    job(control);
    return true;
  }

  std::vector<std::string> titles;          // of the main window, in order
  std::vector<std::string> documentTitles;  // of the document, in order
};
