// Variates of the power distribution F(x) = x^n on [0, 1].
#pragma once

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
