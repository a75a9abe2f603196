// The user's locale a window application may run under, for tests that
// numbers keep their decimal point.
#pragma once

#include <clocale>

// Makes the first installed locale with a decimal comma the current one and
// returns its name; nullptr, the locale left as it was, when none is installed.
inline const char* SetCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  }
  return nullptr;
}
