// The CPUs a process may use: its affinity mask, then its control group's
// quota, as cgroup v1 and v2 hierarchies write them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UsableCpus.h"

namespace {

// Pins three rules: the quota divided by the period is rounded down, the result is never below
// one, and the smaller of quota and mask wins. A quota of zero or less leaves the mask as the only
// bound.
TEST(UsableCpus, TheQuotasWholeCpusBoundTheMask) {
    struct Case {
        int affinity;
        long long quota, period;
        int usable;
    } cases[] = {
        {4, 0, 0, 4},           // no quota
        {0, 0, 0, 1},           // nothing known: one
        {8, 250000, 100000, 2}, // 2.5 CPUs of quota: two threads
        {2, 800000, 100000, 2}, // the mask is tighter
        {4, 50000, 100000, 1},  // half a CPU is still one
        {16, -1, 100000, 16},   // v1's "no quota"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsableCpus(c.affinity, c.quota, c.period), c.usable)
            << c.affinity << " " << c.quota << "/" << c.period;
    }
}

// Each case lays out a small cgroup tree and the text of /proc/self/cgroup that leads into it.
// Quotas on the way up compete by their share of CPUs: 100000/100000 is one CPU and beats the
// parent's three. "max" and -1 count as no limit.
TEST(UsableCpus, QuotasAreReadFromTheGroupUpToItsTop) {
    std::string name = (std::filesystem::temp_directory_path() / "zr80-cgroup-XXXXXX").string();
    // mkdtemp replaces the X's in place, so name holds the real path only after this call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::filesystem::path root = name;
    auto write = [&root](const std::string& path, const std::string& text) {
        // The cases name nested groups, so the folders have to exist before the file can be
        // opened.
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        const char* cgroup;      // /proc/self/cgroup
        long long quota, period; // 0: none
    } cases[] = {
        {"v2 limit on a parent",
         {{"v2/a/b/cpu.max", "max 100000\n"}, {"v2/a/cpu.max", "150000 100000\n"}},
         "0::/a/b\n",
         150000,
         100000},
        {"v2 the tightest of two",
         {{"v2/a/b/cpu.max", "100000 100000\n"}, {"v2/a/cpu.max", "300000 100000\n"}},
         "0::/a/b\n",
         100000,
         100000},
        {"v2 unlimited", {{"v2/a/cpu.max", "max 100000\n"}}, "0::/a\n", 0, 0},
        {"v2 in a container, the group at the top",
         {{"v2/cpu.max", "200000 100000\n"}},
         "0::/system.slice/docker-1.scope\n",
         200000,
         100000},
        {"v1 quota",
         {{"v1/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "50000\n"},
          {"v1/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
         "5:memory:/docker/x\n4:cpu,cpuacct:/docker/x\n",
         50000,
         100000},
        {"v1 no quota",
         {{"v1/cpu/cpu.cfs_quota_us", "-1\n"}, {"v1/cpu/cpu.cfs_period_us", "100000\n"}},
         "3:cpu:/\n",
         0,
         0},
        {"no hierarchy at all", {}, "0::/user.slice\n", 0, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        // A numbered folder per case keeps one case's files from being found by the next.
        const std::string base = std::to_string(i++);
        for (const auto& [path, text] : c.files) {
            write(base + "/" + path, text);
        }
        // The first two characters of the first path name the hierarchy: "v2/a/b/cpu.max" gives
        // "v2". With no files, the root passed on is a folder that does not exist.
        const std::string version =
            c.files.empty() ? "v2" : std::string(c.files[0].first).substr(0, 2);
        long long quota = 0, period = 0;
        const bool set = CgroupCpuQuota(c.cgroup, (root / base / version).string(), quota, period);
        // Where no quota is found the result is false and both values stay at zero.
        EXPECT_EQ(set, c.quota > 0) << c.what;
        EXPECT_EQ(quota, c.quota) << c.what;
        EXPECT_EQ(period, c.period) << c.what;
    }
    std::filesystem::remove_all(root);
}

} // namespace
