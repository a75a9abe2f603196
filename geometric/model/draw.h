// The three geometric methods on a random state held by the caller (a
// register in the loop). Each calls emit(value) once per value, in order, and
// leaves `state` at the last draw made. Callers guarantee kSmallestP <= p <= 1.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/uniform.h"
#include "geometric/model/methods.h"

// Counts failed trials (u < 1 - p) before the first success. Every state
// class of the generator holds states above 1 - kSmallestP, so a success
// comes within one period (2^30 draws) and k stays an int.
template <typename Emit>
inline void DrawBernoulli(std::uint32_t& state, double p, int count, Emit&& emit) {
  const double q = 1.0 - p;
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    int k = 0;
    for (;;) {
      s = RandomState::Step(s);
      if (RandomState::Uniform(s) < q) {
        ++k;
      } else {
        break;
      }
    }
    emit(k);
  }
  state = s;
}

// floor(ln u / ln(1 - p)); ln(1 - p) is the same for every value, so it is
// taken once. With p = 1 the divisor is -inf and every value 0.
template <typename Emit>
inline void DrawExp(std::uint32_t& state, double p, int count, Emit&& emit) {
  const double logQ = std::log(1.0 - p);
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    s = RandomState::Step(s);
    emit(static_cast<int>(std::floor(std::log(RandomState::Uniform(s)) / logQ)));
  }
  state = s;
}

// The smallest k with F(k) > u, F summed term by term. Once a term no longer
// changes the sum, the search could never pass u: it stops there instead of
// looping forever (this cannot happen for p >= kSmallestP, where every u is
// passed first).
template <typename Emit>
inline void DrawInvF(std::uint32_t& state, double p, int count, Emit&& emit) {
  const double q = 1.0 - p;
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    s = RandomState::Step(s);
    const double u = RandomState::Uniform(s);
    int k = 0;
    double term = p;
    double cum = p;
    while (u >= cum) {
      term = term * q;
      const double next = cum + term;
      if (next == cum) break;
      cum = next;
      ++k;
    }
    emit(k);
  }
  state = s;
}

// Draws `count` values of a method on `state`.
template <typename Emit>
inline void DrawValues(DunmereMethod method, std::uint32_t& state, double p, int count, Emit&& emit) {
  if (method == DunmereMethod::kBernoulli) {
    DrawBernoulli(state, p, count, emit);
  } else if (method == DunmereMethod::kExp) {
    DrawExp(state, p, count, emit);
  } else {
    DrawInvF(state, p, count, emit);
  }
}
