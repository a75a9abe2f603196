#include "common/uniform.h"

#include <ctime>

#include "common/number_format.h"

std::uint32_t g_randomState = 1u;

void SeedFromClock() {
  g_randomState = OddSeed(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
}

void SeedFixed() { g_randomState = 1u; }

std::string PeriodNote(std::uint64_t draws, NoteForm form) {
  if (draws <= kPeriod) return {};
  const auto number = [form](std::uint64_t n) {
    return form == NoteForm::Plain ? std::to_string(n) : FormatGrouped(n);
  };
  if (form == NoteForm::Short)
    return "Drew " + number(draws) + " numbers, more than the period 2^30: samples repeat";
  return "This run drew " + number(draws) +
         " random numbers, more than the generator's period of 2^30 = " + number(kPeriod) +
         ": its samples repeat.";
}
