// The processor's model for a report's context: Google Benchmark gives only
// the count of CPUs and their clock.
#pragma once

#include <fstream>
#include <string>

namespace bench {

// As the kernel names it ("model name" in /proc/cpuinfo); empty where it
// names none.
inline std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t start = line.find_first_not_of(" \t", line.find(':') + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

}  // namespace bench
