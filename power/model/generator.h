// Variates of the power distribution F(x) = x^n on [0, 1].
#pragma once

#include <cstdint>
#include <memory>

class Generator {
 public:
  virtual ~Generator() = default;
  // The next variate; every call advances the shared random state.
  virtual double Draw() = 0;
};

// The maximum of n uniforms (at least one draw, whatever n).
class GeneratorMax : public Generator {
 public:
  explicit GeneratorMax(int n) : exponent(n) {}
  double Draw() override;

  int exponent;
};

// The inverse distribution function: u^(1/n) of one uniform.
class GeneratorF_1 : public Generator {
 public:
  explicit GeneratorF_1(int n) : exponent(n) {}
  double Draw() override;

  int exponent;
};

// Draws made per variate by the maximum method.
inline int DrawsPerVariate(int exponent) { return exponent < 1 ? 1 : exponent; }

// Method 1 makes a GeneratorF_1, any other a GeneratorMax, of exponent n.
// How a variate is made: the maximum of n uniforms, or u^(1/n). The values
// are the settings' indices.
enum QuilletMethod : int { kMethodMax = 0, kMethodInverse = 1 };

std::unique_ptr<Generator> MakeGenerator(int method, int n);

// Uniforms drawn by `variates` variates of that generator.
inline std::uint64_t UniformsOf(int method, int n, std::uint64_t variates) {
  return variates * static_cast<std::uint64_t>(method == kMethodInverse ? 1 : DrawsPerVariate(n));
}
