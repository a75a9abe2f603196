/*
 * Inverts the generator behind NextUniform: from a state it finds how many draws lead to it, using
 * tables built at compile time. CycleLog takes the count eight bits at a time from the lowest up,
 * and Place first brings both classes of odd states to the one starting at 1. The rest turns names
 * or the clock into odd states and words the notes on runs longer than the period.
 */
#include "common/uniform.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "common/number_format.h"

std::uint32_t g_randomState = 1u;

namespace {

// Eight bits of the logarithm at a time: what is left is 1 mod 2^(i + 2), and
// its next eight bits name the eight bits from i up and the power of the
// multiplier that removes them.
struct LogWindows {
  static constexpr int kWidth = 8;
  static constexpr int kWindows = 4;  // bits 0-7, 8-15, 16-23, 24-29
  std::array<std::array<std::uint8_t, 256>, kWindows> digit{};
  std::array<std::array<std::uint32_t, 256>, kWindows> unstep{};

  constexpr LogWindows() {
    for (int w = 0; w < kWindows; ++w) {
      const int i = w * kWidth;
      // The last window starts at bit 24 and has only 30 - 24 = 6 bits, so it fills 64 keys; the
      // shift by 26 leaves no higher key to look up.
      const int width = std::min(kWidth, 30 - i);
      const std::uint32_t up = RandomState::PowMod32(RandomState::kMultiplier, std::uint64_t{1} << i);
      const std::uint32_t down = RandomState::PowMod32(RandomState::kUnstep, std::uint64_t{1} << i);
      std::uint32_t y = 1u;
      std::uint32_t inverse = 1u;
      for (int d = 0; d < (1 << width); ++d) {
        const std::size_t key = (y >> (i + 2)) & 255u;
        digit[static_cast<std::size_t>(w)][key] = static_cast<std::uint8_t>(d);
        unstep[static_cast<std::size_t>(w)][key] = inverse;
        y *= up;
        inverse *= down;
      }
    }
  }
};

constexpr LogWindows kWindows;

}  // namespace

std::uint32_t RandomState::CycleLog(std::uint32_t x) {
  const LogWindows& t = kWindows;
  std::uint32_t log = 0;
  for (int w = 0; w < LogWindows::kWindows; ++w) {
    const int i = w * LogWindows::kWidth;
    const std::size_t key = (x >> (i + 2)) & 255u;
    log |= static_cast<std::uint32_t>(t.digit[static_cast<std::size_t>(w)][key]) << i;
    // Clears this window's bits so that the next key depends on higher ones alone; the windows
    // must therefore go upwards. For x = kMultiplier the first digit is 1, x becomes 1, and the
    // later digits are 0.
    x *= t.unstep[static_cast<std::size_t>(w)][key];
  }
  return log;
}

std::uint32_t RandomState::Place(std::uint32_t state) {
  // Divided by the class's first state: 1, or 3, whose inverse this is.
  constexpr std::uint32_t kInverseOfThree = 0xAAAAAAABu;
  // State 3 becomes 1 and gets place 0. The state must be odd, since an even one lies in neither
  // cycle.
  return CycleLog(ClassOf(state) == 1u ? state : state * kInverseOfThree);
}

std::uint32_t RandomState::OfName(std::string_view utf8) {
  std::uint32_t hash = 2166136261u;
  for (const char c : utf8) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
    // state would differ between machines.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return OddSeed(hash);
}

void SeedFromClock() {
  // An even second and the next share a seed: 100 and 101 both give 101.
  g_randomState = OddSeed(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
}

void SeedFixed() { g_randomState = 1u; }

std::string PeriodNote(std::uint64_t draws, NoteForm form) {
  // Exactly 2^30 draws still get no note, as each state has then been used once.
  if (draws <= RandomState::kCycle) return {};
  const auto number = [form](std::uint64_t n) {
    return form == NoteForm::Plain ? std::to_string(n) : FormatGrouped(n);
  };
  if (form == NoteForm::Short)
    return "Drew " + number(draws) + " numbers, more than the period 2^30: samples repeat";
  return "This run drew " + number(draws) +
         " random numbers, more than the generator's period of 2^30 = " + number(RandomState::kCycle) +
         ": its samples repeat.";
}

std::string PeriodWarning(std::uint64_t draws, bool expected) {
  if (draws <= RandomState::kCycle) return {};
  return std::string("This run will draw ") + (expected ? "about " : "") + FormatGrouped(draws) +
         " random numbers, more than the generator's period of 2^30 = " + FormatGrouped(RandomState::kCycle) +
         ": its samples will repeat.";
}
