/*
 * Looks up a command's text and splits it at the first line break: "Open a file\nOpen" gives the
 * prompt "Open a file" and the tooltip "Open"; without a break, all of it is prompt.
 */
#include "shell/gui/program.h"

std::string ProgramDefinition::String(int id) const {
  const auto it = strings.find(id);
  return it == strings.end() ? std::string() : it->second;
}

std::string ProgramDefinition::Prompt(int id) const {
  const std::string text = String(id);
  return text.substr(0, text.find('\n'));
}

std::string ProgramDefinition::Tooltip(int id) const {
  const std::string text = String(id);
  const auto brk = text.find('\n');
  return brk == std::string::npos ? std::string() : text.substr(brk + 1);
}
