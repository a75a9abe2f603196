// How many threads the experiments may use. By default the CPUs this
// process may run on: its affinity mask (taskset, a container's cpuset),
// lowered to a cgroup CPU quota where one is set (docker --cpus). 1 is the
// plain sequential path.
#pragma once

#include <string>

int ThreadCount();
void SetThreadCount(int threads);  // values below 1 restore the default

// The CPUs the process may use, as above; at least 1.
int UsableCpus();
// Workers that actually run at once: ThreadCount(), but no more than
// UsableCpus(). Threads beyond the CPUs would only take turns on them and
// each take a worker's memory; results never depend on the number.
int WorkerLimit();
// Measured now, not once per process as UsableCpus() does.
int MeasureUsableCpus();
// The tightest CPU quota, rounded up to whole CPUs, of the cgroups that
// `cgroupFile` (/proc/self/cgroup) names, from the process's up to the
// root, under `mounts` (/sys/fs/cgroup; v2 cpu.max, v1 cpu.cfs_quota_us);
// 0 when none is set.
int CgroupQuotaCpus(const std::string& cgroupFile, const std::string& mounts);
// Tests stand in for the machine's CPUs with `cpus` (0: the machine's own).
void SetUsableCpusForTesting(int cpus);
