// Variates of the power distribution F(x) = x^n on [0, 1].
#pragma once

#include <cstdint>
#include <memory>

class Generator;
class Stacks;

// What the counting kernels need to know of a generator, asked once per
// sample: its kind and exponent, or for a generator of sample tests, the
// generator and cells of each test. kOther takes the plain loop of Draw.
struct DrawShape {
  enum class Kind { kOther, kMaximum, kInverse, kTests };
  Kind kind = Kind::kOther;
  int exponent = 0;
  Generator* inner = nullptr;
  Stacks* cells = nullptr;
};

class Generator {
 public:
  virtual ~Generator() = default;
  // The next variate, drawn from `state` and leaving it past the draws taken.
  virtual double Draw(std::uint32_t& state) = 0;
  // Every kind says which kernel may draw for it, so none falls to the plain loop unseen.
  virtual DrawShape Shape() const = 0;
};

// The maximum of n uniforms (at least one draw, whatever n).
class GeneratorMax final : public Generator {
 public:
  explicit GeneratorMax(int n) : exponent(n) {}
  double Draw(std::uint32_t& state) override;
  DrawShape Shape() const override { return {DrawShape::Kind::kMaximum, exponent}; }

  int exponent;
};

// The inverse distribution function: u^(1/n) of one uniform.
class GeneratorF_1 final : public Generator {
 public:
  explicit GeneratorF_1(int n) : exponent(n) {}
  double Draw(std::uint32_t& state) override;
  DrawShape Shape() const override { return {DrawShape::Kind::kInverse, exponent}; }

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
