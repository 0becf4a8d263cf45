// zr80_job_floor ZR80PRINT FOLDER WIDTH HEIGHT LABEL [--pages N] [OPTION...]:
// whole zr80print jobs (with the options given) of a camera's JPEG, made
// here, against what no job of that picture can go below. Rounds alternate
// the jobs with their floors, and every figure is printed as its best round,
// its median and its spread.
//
//   job_s_LABEL          the job, wall clock, on the CPUs this process may use
//   job_cpu_s_LABEL      its processor time, user and system, all threads
//   floor_s_LABEL        one decode of the JPEG plus one A4 stream written
//   fill_job_s_LABEL     the same job printing one colour: the driver's share
//   job_1core_s_LABEL    the job's processor time pinned to one CPU
//   job_1core_vs_floor_LABEL  that over the decode's processor time plus the
//                        one-colour job's, both on the same CPU: what a
//                        one-core machine spends beyond decoding and the page
//   job_peak_rss_mb_LABEL the largest peak resident memory of the jobs
//
// With --pages N the job prints the picture N times (N pages) and only its
// peak memory is measured.
#include <cstddef>
#include <cstdio>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "CameraJpeg.h"
#include "Rounds.h"

namespace {

constexpr std::size_t kA4Stream = 23587776;
constexpr int kRounds = 7;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The floor of the job on many CPUs: the decode plus one stream's bytes
// written; wall clock.
double Floor(const std::string& jpeg, const std::string& out) {
    const double start = Now();
    DecodeJpegCpu(jpeg);
    FILE* file = std::fopen(out.c_str(), "wb");
    std::vector<char> chunk(1 << 16, 0x1B);
    for (std::size_t left = kA4Stream; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, file);
        left -= n;
    }
    std::fclose(file);
    const double seconds = Now() - start;
    std::remove(out.c_str());
    return seconds;
}

struct JobRun {
    double wall = 0;
    double cpu = 0; // user and system, over all its threads
    long rssKb = 0;
};

// One job. cpu >= 0 pins it to that one CPU (it inherits the mask, as a
// process started by taskset does).
JobRun Job(const std::string& print, const std::vector<std::string>& args, const std::string& out,
           int cpu = -1) {
    std::vector<const char*> argv = {print.c_str(), "-o", out.c_str()};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        execv(print.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    JobRun run;
    run.wall = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zr80_job_floor: %s failed\n", print.c_str());
        std::exit(1);
    }
    run.rssKb = usage.ru_maxrss;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    std::remove(out.c_str());
    return run;
}

// The lowest CPU this process may use; the one-core jobs and their floor's
// decode run there.
int OneCpu() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &mask)) {
                return c;
            }
        }
    }
    return 0;
}

// Runs f with this thread on cpu alone, then as it was.
template <typename F> double OnCpu(int cpu, F f) {
    cpu_set_t old, one;
    CPU_ZERO(&old);
    sched_getaffinity(0, sizeof old, &old);
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    const double v = f();
    sched_setaffinity(0, sizeof old, &old);
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: zr80_job_floor ZR80PRINT FOLDER WIDTH HEIGHT LABEL "
                             "[--pages N] [OPTION...]\n");
        return 2;
    }
    int pages = 0;
    std::vector<std::string> options(argv + 6, argv + argc);
    if (options.size() >= 2 && options[0] == "--pages") {
        pages = std::atoi(options[1].c_str());
        options.erase(options.begin(), options.begin() + 2);
    }
    const std::string print = argv[1], folder = argv[2], label = std::string("_") + argv[5];
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const std::string jpeg = folder + "/job" + label + ".jpg";
    const std::string out = folder + "/job" + label + ".zr80";
    if (!WriteCameraJpeg(jpeg, width, height)) {
        std::fprintf(stderr, "zr80_job_floor: cannot write %s\n", jpeg.c_str());
        return 1;
    }
    std::vector<std::string> job = options;
    job.insert(job.end(), std::size_t(std::max(pages, 1)), jpeg);
    long rssKb = 0;
    Job(print, job, out); // the page cache and the loader warmed
    if (pages > 0) {
        Rounds rss;
        for (int round = 0; round < 3; ++round) {
            const JobRun run = Job(print, job, out);
            rss.Add(double(run.rssKb) / 1024);
            rssKb = std::max(rssKb, run.rssKb);
        }
        std::remove(jpeg.c_str());
        std::printf("job_peak_rss_mb%s %.1f %.1f %.0f%%\n", label.c_str(), rss.Highest(),
                    rss.Median(), rss.Spread());
        return 0;
    }
    // The driver's own share: the same job with a page of one colour.
    std::vector<std::string> fill = options;
    fill.insert(fill.end(), {"--fill", "128,128,128"});
    const int cpu = OneCpu();
    Rounds jobWall, jobCpu, floorWall, fillWall, oneCore, oneCoreFloor, rss;
    for (int round = 0; round < kRounds; ++round) {
        floorWall.Add(Floor(jpeg, out));
        const JobRun run = Job(print, job, out);
        jobWall.Add(run.wall);
        jobCpu.Add(run.cpu);
        rss.Add(double(run.rssKb) / 1024);
        fillWall.Add(Job(print, fill, out).wall);
        oneCore.Add(Job(print, job, out, cpu).cpu);
        oneCoreFloor.Add(OnCpu(cpu, [&] { return DecodeJpegCpu(jpeg); }) + Job(print, fill, out, cpu).cpu);
    }
    std::remove(jpeg.c_str());
    jobWall.Print("job_s", label.c_str());
    jobCpu.Print("job_cpu_s", label.c_str());
    floorWall.Print("floor_s", label.c_str());
    fillWall.Print("fill_job_s", label.c_str());
    oneCore.Print("job_1core_s", label.c_str());
    PrintRatio("job_1core_vs_floor", label.c_str(), oneCore, oneCoreFloor);
    rss.Print("job_peak_rss_mb", label.c_str(), "%.1f", true);
    return 0;
}
