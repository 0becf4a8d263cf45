#include "UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// Each folder from group up to the hierarchy's top, under base.
std::vector<std::string> Folders(const std::string& base, std::string group) {
    std::vector<std::string> folders;
    while (!group.empty() && group.back() == '/') {
        group.pop_back();
    }
    for (;;) {
        folders.push_back(base + group);
        const std::size_t slash = group.rfind('/');
        if (group.empty() || slash == std::string::npos) {
            break;
        }
        group.erase(slash);
    }
    return folders;
}

struct Quota {
    long long quota = 0, period = 0;
    bool set = false;
    // The tighter of the two, as the kernel applies both.
    void Take(long long q, long long p) {
        if (q <= 0 || p <= 0) {
            return;
        }
        if (!set || q * period < quota * p) {
            quota = q, period = p, set = true;
        }
    }
};

} // namespace

int UsableCpus(int affinity, long long quota, long long period) {
    int cpus = affinity > 0 ? affinity : 1;
    if (quota > 0 && period > 0) {
        // Whole CPUs of the quota: a thread beyond them would be throttled
        // in turns with the others rather than run beside them.
        cpus = std::min<long long>(cpus, std::max<long long>(quota / period, 1));
    }
    return cpus;
}

bool CgroupCpuQuota(const std::string& procSelfCgroup, const std::string& root, long long& quota,
                    long long& period) {
    Quota tightest;
    std::istringstream lines(procSelfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(a + 1, b - a - 1), group = line.substr(b + 1);
        // A container sees its own group at the top of the hierarchy while
        // the path names it as the host does: the path's folders are
        // looked for, then the top itself.
        if (controllers.empty()) { // cgroup v2: "max 100000" or "50000 100000"
            std::vector<std::string> folders = Folders(root, group);
            folders.push_back(root);
            for (const std::string& folder : folders) {
                std::istringstream max(ReadFile(folder + "/cpu.max"));
                std::string q;
                long long p = 0;
                if (max >> q >> p && q != "max") {
                    tightest.Take(std::atoll(q.c_str()), p);
                }
            }
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name != "cpu") {
                continue;
            }
            for (const std::string& mount :
                 {root + "/cpu", root + "/cpu,cpuacct", root + "/cpuacct,cpu"}) {
                std::vector<std::string> folders = Folders(mount, group);
                folders.push_back(mount);
                for (const std::string& folder : folders) {
                    const std::string q = ReadFile(folder + "/cpu.cfs_quota_us");
                    const std::string p = ReadFile(folder + "/cpu.cfs_period_us");
                    if (!q.empty() && !p.empty()) {
                        tightest.Take(std::atoll(q.c_str()), std::atoll(p.c_str()));
                    }
                }
            }
        }
    }
    quota = tightest.quota;
    period = tightest.period;
    return tightest.set;
}

int UsableCpus() {
    int affinity = 0;
    // The mask may be wider than a cpu_set_t on a machine of many CPUs.
    for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
        cpu_set_t* mask = CPU_ALLOC(size);
        if (mask == nullptr) {
            break;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, mask);
        const bool ok = sched_getaffinity(0, bytes, mask) == 0;
        if (ok) {
            affinity = CPU_COUNT_S(bytes, mask);
        }
        CPU_FREE(mask);
        if (ok) {
            break;
        }
    }
    long long quota = 0, period = 0;
    CgroupCpuQuota(ReadFile("/proc/self/cgroup"), "/sys/fs/cgroup", quota, period);
    return UsableCpus(affinity, quota, period);
}
