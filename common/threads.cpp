/*
 * Works out how many threads to use from what the kernel allows the process. MeasureUsableCpus
 * takes the smaller of the affinity mask and the tightest cgroup quota; UsableCpus keeps its first
 * measurement for the rest of the process. ThreadCount lets a set number replace it, and
 * WorkerLimit caps that number at the usable CPUs again.
 */
#include "common/threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
std::atomic<int> g_threads{0};
std::atomic<int> g_testCpus{0};

int AffinityCpus() {
  // The mask may be larger than a cpu_set_t on machines of many CPUs.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    // The call fails when the set is smaller than the kernel's mask; -1 then leads to a try with
    // twice the size, from CPU_SETSIZE up to 65536 CPUs.
    const int got = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : -1;
    CPU_FREE(set);
    if (got > 0) return got;
    if (got == 0) break;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// CPUs of a quota over a period, rounded up; 0 when there is none.
int QuotaCpus(double quota, double period) {
  if (!(quota > 0.0) || !(period > 0.0)) return 0;
  // A quota of 150000 over 100000 is 1.5 and gives 2 CPUs; 20000 over 100000 gives 1.
  return std::max(1, static_cast<int>(std::ceil(quota / period)));
}

// The tightest quota from the process's cgroup up to the root. In a
// container the cgroup's path may name the host's hierarchy, which is then
// not there: the mount's own root is the container's.
}  // namespace

int CgroupQuotaCpus(const std::string& cgroupFile, const std::string& mounts) {
  std::ifstream in(cgroupFile);
  int least = 0;
  const auto take = [&](int cpus) {
    if (cpus > 0 && (least == 0 || cpus < least)) least = cpus;
  };
  for (std::string line; std::getline(in, line);) {
    // A line reads hierarchy:controllers:path; 0::/a/b has an empty middle field, which marks v2.
    const std::size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    std::vector<std::string> roots;
    if (controllers.empty()) {
      roots = {mounts};  // v2
    } else {
      std::stringstream list(controllers);
      bool cpu = false;
      // Whole names are compared, so cpuset or cpuacct alone does not count as cpu.
      for (std::string c; std::getline(list, c, ',');) cpu = cpu || c == "cpu";
      if (!cpu) continue;
      roots = {(mounts + "/").append(controllers), mounts + "/cpu", mounts + "/cpu,cpuacct"};
    }
    for (const std::string& root : roots) {
      // For /a/b this looks in /a/b, /a and the root itself, as a quota on a parent also binds its
      // children.
      for (std::string at = path;; at = at.substr(0, at.rfind('/'))) {
        const std::string folder = root + (at == "/" ? "" : at);
        if (controllers.empty()) {
          std::istringstream max(FirstLine(folder + "/cpu.max"));
          std::string quota;
          double period = 0;
          if (max >> quota >> period && quota != "max") take(QuotaCpus(std::atof(quota.c_str()), period));
        } else {
          const std::string quota = FirstLine(folder + "/cpu.cfs_quota_us");
          if (!quota.empty())
            take(QuotaCpus(std::atof(quota.c_str()),
                           std::atof(FirstLine(folder + "/cpu.cfs_period_us").c_str())));
        }
        if (at.empty() || at == "/") break;
      }
    }
  }
  return least;
}

int MeasureUsableCpus() {
  const int affinity = AffinityCpus();
  const int quota = CgroupQuotaCpus("/proc/self/cgroup", "/sys/fs/cgroup");
  return std::max(1, quota > 0 ? std::min(affinity, quota) : affinity);
}

int UsableCpus() {
  // Read before the static below, so a test value is neither cached nor hidden by a cached
  // measurement.
  const int test = g_testCpus.load(std::memory_order_relaxed);
  if (test > 0) return test;
  static const int cpus = MeasureUsableCpus();
  return cpus;
}

int ThreadCount() {
  const int n = g_threads.load(std::memory_order_relaxed);
  return n > 0 ? n : UsableCpus();
}

// A set count of 16 on 4 usable CPUs gives 4; a set count of 2 gives 2.
int WorkerLimit() { return std::max(1, std::min(ThreadCount(), UsableCpus())); }

void SetThreadCount(int threads) { g_threads.store(threads > 0 ? threads : 0, std::memory_order_relaxed); }

void SetUsableCpusForTesting(int cpus) { g_testCpus.store(std::max(cpus, 0), std::memory_order_relaxed); }
