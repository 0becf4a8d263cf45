// How many CPUs this process may run on, for sizing its threads: the CPUs
// of its affinity mask (taskset, a container's cpuset), no more than its
// control group's CPU quota (cgroup v2 cpu.max, v1 cpu.cfs_quota_us), and at
// least one. std::thread::hardware_concurrency() counts the machine's CPUs
// and knows neither.
#pragma once

#include <string>

int UsableCpus();

// The count from what the system says: affinity CPUs in the mask (0: not
// known), and the quota over its period (quota <= 0: no quota).
int UsableCpus(int affinity, long long quota, long long period);

// The tightest CPU quota on the way from the control group that
// procSelfCgroup (the text of /proc/self/cgroup) names up to its root, in
// the hierarchy mounted at root (/sys/fs/cgroup). False when none is set.
bool CgroupCpuQuota(const std::string& procSelfCgroup, const std::string& root, long long& quota,
                    long long& period);
