// A dialog window without a window: texts, checks, messages and focus are
// recorded, and a changed edit text notifies the dialog logic the way the
// platform's edit controls do (also when the logic itself set the text).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dialog.h"

class FakeControls : public Controls {
 public:
  explicit FakeControls(DialogLogic* logic = nullptr) : logic_(logic) {}

  std::string Text(int id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override {
    writes.push_back(id);
    const bool changed = Text(id) != text;
    texts[id] = text;
    if (changed) Notify(id);
  }
  bool Checked(int id) const override {
    const auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  void SetChecked(int id, bool checked) override {
    checks[id] = checked;
    checkWrites.push_back(id);
  }
  void ShowWarning(const std::string& text) override { messages.push_back(text); }
  void FocusAndSelectAll(int id) override {
    focus = id;
    selected = id;
    focused.push_back(id);
  }

  // The user replaces the whole text of an edit field: one change notification.
  void Type(int id, const std::string& text) {
    texts[id] = text;
    Notify(id);
  }
  // The user clicks one button of an automatic radio group.
  void Click(const std::vector<int>& group, int id) {
    for (int other : group) checks[other] = other == id;
  }
  // The one button checked among `group`, 0 when none is.
  int CheckedOf(const std::vector<int>& group) const {
    int found = 0;
    for (int id : group)
      if (Checked(id)) found = found == 0 ? id : -1;
    return found;
  }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<std::string> messages;
  int focus = 0;                 // control that last got the focus, 0 for none
  int selected = 0;              // control whose whole text was last selected
  std::vector<int> focused;      // controls given the focus, in order
  std::vector<int> writes;       // edits whose text the logic set, in order
  std::vector<int> checkWrites;  // radio buttons the logic set, in order
  int notifications = 0;         // change notifications delivered to the logic
  int maxNesting = 0;            // deepest nesting of notifications

 private:
  void Notify(int id) {
    if (logic_ == nullptr) return;
    ++notifications;
    ++nesting_;
    if (nesting_ > maxNesting) maxNesting = nesting_;
    logic_->OnEditChange(id, *this);
    --nesting_;
  }

  DialogLogic* logic_;
  int nesting_ = 0;
};
