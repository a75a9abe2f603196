// The host of a document run from the command line: dialogs are "filled in"
// from the options and confirmed through the same data exchange as on screen.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/host.h"

// The controls of a dialog without a window: texts and check marks by id.
class CliControls : public Controls {
 public:
  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override;
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void FocusAndSelectAll(int id) override { focus = id; }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<std::string> warnings;
  int focus = kIdStatic;
};

// One option typed into one edit field, or one radio button chosen.
struct FieldEntry {
  std::string option;  // for messages: "--size"
  int controlId = kIdStatic;
  std::string text;     // edit text; empty for a radio entry
  bool radio = false;   // controlId is the button to check; the rest of `group` is cleared
  std::vector<int> group;
};

// Refuses an entry that the dialog's change handler would alter; returns the
// message to show, or nothing when the entry stands.
using EntryCheck = std::function<std::optional<std::string>(DialogLogic&, const FieldEntry&)>;

class CliHost : public Host {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetDocumentTitle(const std::string& title) override { documentTitle = title; }
  void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void UpdateAllViews() override { ++updates; }
  bool RunDialog(DialogLogic& dialog) override;
  bool RunJob(const std::function<void(RunControl&)>& job) override;

  // Entries for the next dialog; cleared when it has run.
  std::vector<FieldEntry> entries;
  EntryCheck entryCheck;
  // Progress on standard error while a job runs (when it is a terminal).
  bool showProgress = false;

  std::vector<std::string> titles;
  std::string documentTitle;
  std::vector<std::string> messages;
  int updates = 0;
  // Set when a dialog refused an entry: "--option: message".
  std::optional<std::string> refusal;
};
