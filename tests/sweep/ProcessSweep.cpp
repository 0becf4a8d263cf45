// The process sweep: whole zr80print and zr80decode runs, each with one
// allocation of the process failing (any of them: the runtimes', the
// picture libraries', Little CMS's, the driver's), once and from there on,
// through a preloaded allocator (FailingAllocations.c). Every run must
// either end as the fault-free run did, with the same bytes in every
// output, or fail with exit status 1 and "out of memory", leaving no file
// behind (no output, no temporary); never a signal, another message or
// other bytes.
//
//   process_sweep [--every K] [--start S] [--job NAME]
//
// --every K tries allocations S, S + K, S + 2K, ... (default 1: all of
// them); --start S (default 1) lets several processes share a sweep.
// Prints one line per job; exits 1 when any run broke a rule, naming it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestPictures.h"

namespace fs = std::filesystem;

namespace {

struct Job {
    const char* name;
    std::string command;              // run in the job's folder, the tool's path first
    std::vector<std::string> outputs; // the files a successful run leaves
};

struct Result {
    int status = -1; // exit status; -1 a signal
    std::string err;
    std::map<std::string, std::string> files; // every file in the folder but the inputs
};

fs::path folder;
std::set<std::string> inputs;
int problems = 0;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Result Run(const Job& job, long failAt, bool from, const std::string& countTo = {}) {
    std::string env = "LD_PRELOAD='" FAILING_ALLOCATIONS "'";
    if (failAt > 0) {
        env += " ZR80_FAIL_AT=" + std::to_string(failAt) + (from ? " ZR80_FAIL_FROM=1" : "");
    }
    if (!countTo.empty()) {
        env += " ZR80_ALLOC_COUNT='" + countTo + "'";
    }
    const std::string command = "cd '" + folder.string() + "' && " + env + " " + job.command +
                                " >/dev/null 2>'" + (folder / ".err").string() + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = Slurp(folder / ".err");
    fs::remove(folder / ".err");
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (inputs.count(name) == 0) {
            r.files[name] = Slurp(entry.path());
            fs::remove(entry.path());
        }
    }
    return r;
}

void Judge(const Job& job, const std::string& run, const Result& r, const Result& reference) {
    std::string broken;
    if (r.status == 0) {
        if (r.files != reference.files) {
            broken = "ended as the fault-free run, but with other files or bytes";
        }
    } else if (r.status != 1) {
        broken = r.status < 0 ? "ended by a signal" : "exit status " + std::to_string(r.status);
    } else if (r.err.find("out of memory") == std::string::npos) {
        broken = "failed without saying it ran out of memory";
    } else if (!r.files.empty()) {
        broken = "failed and left " + r.files.begin()->first;
    }
    if (!broken.empty()) {
        ++problems;
        std::printf("  PROBLEM %s, %s: %s (%s)\n", job.name, run.c_str(), broken.c_str(),
                    r.err.substr(0, r.err.find('\n')).c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    long every = 1, start = 1;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--every") == 0) {
            every = std::max(1L, std::atol(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--start") == 0) {
            start = std::max(1L, std::atol(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--job") == 0) {
            only = argv[i + 1];
        }
    }
    folder = fs::temp_directory_path() / ("zr80-process-sweep-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A photograph large enough to be read in stripes, a PNG whose profile
    // makes a colour transform, and a stream for the decoder.
    SaveBytes((folder / "photo.jpg").string(), EncodeJpeg(Noise(2400, 1800, 5)));
    PictureExtras linear;
    linear.icc = LinearRgbProfile();
    SaveBytes((folder / "linear.png").string(), EncodePng8(Noise(300, 200, 6), linear));
    inputs = {"photo.jpg", "linear.png", "page.zr80"};
    const std::string print = std::string("'") + ZR80PRINT + "'";
    const std::string decode = std::string("'") + ZR80DECODE + "'";
    if (std::system(("cd '" + folder.string() + "' && " + print +
                     " linear.png -o page.zr80 2>/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "process_sweep: the decoder's stream could not be printed\n");
        return 1;
    }
    const Job jobs[] = {
        {"photo", print + " photo.jpg -o out.zr80 --preview out.png", {"out.zr80", "out.png"}},
        {"profile", print + " linear.png --intent relative -o out.zr80", {"out.zr80"}},
        {"decode", decode + " page.zr80 --preview out.png --planes out", {}},
    };
    for (const Job& job : jobs) {
        if (!only.empty() && only != job.name) {
            continue;
        }
        // The count is kept outside the folder, whose every new file is the run's.
        const fs::path countFile = folder.string() + ".count";
        const Result reference = Run(job, 0, false, countFile.string());
        const long count = std::atol(Slurp(countFile).c_str());
        fs::remove(countFile);
        if (reference.status != 0 || count <= 0) {
            ++problems;
            std::printf("  PROBLEM %s: the fault-free run failed (%s)\n", job.name,
                        reference.err.c_str());
            continue;
        }
        long runs = 0;
        for (long n = start; n <= count; n += every) {
            for (bool from : {false, true}) {
                Judge(job, std::string(from ? "from allocation " : "allocation ") + std::to_string(n),
                      Run(job, n, from), reference);
                ++runs;
            }
        }
        std::printf("%-8s %6ld allocations, %6ld runs\n", job.name, count, runs);
    }
    fs::remove_all(folder);
    std::printf("%s\n", problems == 0 ? "every run kept the rules"
                                      : (std::to_string(problems) + " runs broke a rule").c_str());
    return problems == 0 ? 0 : 1;
}
