/*
 * Turns uniforms from one shared stream into variates: with exponent 5 the maximum takes five of
 * them, the inverse power just one.
 */
#include "power/model/generator.h"

#include <cmath>

#include "common/uniform.h"

double GeneratorMax::Draw() {
  double r = NextUniform();
  for (int i = 1; i < exponent; ++i) {
    const double u = NextUniform();
    if (u > r) r = u;
  }
  return r;
}

double GeneratorF_1::Draw() { return std::pow(NextUniform(), 1.0 / exponent); }

std::unique_ptr<Generator> MakeGenerator(int method, int n) {
  if (method == kMethodInverse) return std::make_unique<GeneratorF_1>(n);
  return std::make_unique<GeneratorMax>(n);
}
