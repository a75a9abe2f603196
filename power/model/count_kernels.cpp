#include "power/model/count_kernels.h"

#include <typeinfo>

#include "power/model/p_values.h"

namespace {

template <class Variate>
bool CountWith(Stacks& stacks, Variate variate) {
  const std::type_info& type = typeid(stacks);
  std::uint32_t state = g_randomState;
  if (type == typeid(StacksH)) {
    kernel::CountSample(variate, kernel::EqualWidth{stacks.cellCount}, stacks.cellMap.data(),
                        stacks.counts.data(), stacks.sampleSize, state);
  } else if (type == typeid(StacksQ) || type == typeid(StacksPV)) {
    kernel::CountSample(variate, kernel::Quantile{stacks.cellCount, stacks.exponent}, stacks.cellMap.data(),
                        stacks.counts.data(), stacks.sampleSize, state);
  } else {
    return false;
  }
  g_randomState = state;
  return true;
}

}  // namespace

bool CountSampleFast(Stacks& stacks, Generator& generator) {
  const std::type_info& type = typeid(generator);
  if (type == typeid(GeneratorMax)) {
    return CountWith(stacks,
                     kernel::MaxVariate{DrawsPerVariate(static_cast<GeneratorMax&>(generator).exponent)});
  }
  if (type == typeid(GeneratorF_1)) {
    return CountWith(stacks, kernel::InverseVariate{1.0 / static_cast<GeneratorF_1&>(generator).exponent});
  }
  return false;
}
