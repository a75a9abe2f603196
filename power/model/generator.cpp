/*
 * Draws by maximum or by root, which spend different numbers of uniforms once n exceeds 1.
 */
#include "power/model/generator.h"

#include <cmath>

#include "common/uniform.h"

double GeneratorMax::Draw(std::uint32_t& state) {
  std::uint32_t s = RandomState::Step(state);
  double r = RandomState::Uniform(s);
  // The first draw is already in r: exponent 3 loops twice, 0 not at all.
  for (int i = 1; i < exponent; ++i) {
    s = RandomState::Step(s);
    const double u = RandomState::Uniform(s);
    if (u > r) r = u;
  }
  state = s;
  return r;
}

double GeneratorF_1::Draw(std::uint32_t& state) {
  state = RandomState::Step(state);
  // Integer division would give power 0 from exponent 2 up.
  return std::pow(RandomState::Uniform(state), 1.0 / exponent);
}

std::unique_ptr<Generator> MakeGenerator(int method, int n) {
  if (method == kMethodInverse) return std::make_unique<GeneratorF_1>(n);
  return std::make_unique<GeneratorMax>(n);
}
