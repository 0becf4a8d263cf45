// The fault sweep: whole zr80print jobs (a picture page, the test page,
// Letter Long with copies) run in this process with an allocation failure
// at each of the driver's allocations, one at a time and from that one on,
// and with a failed and a short printer write at a spread of byte offsets.
// Every run must either print exactly the bytes of the fault-free run or
// fail with a message and leave no output file (nor a temporary one), and
// every run must give back all the memory and printer handles it took.
//
//   fault_sweep [--every K] [--start S] [--job NAME]
//
// --every K tries allocations S, S + K, S + 2K, ... (default 1: all of them)
// and every K-th write offset; --start S (default 1) lets several processes
// share a sweep. Prints one line per job and kind of fault; exits 1 when any
// run broke a rule, naming the run.
#include <hosted/Faults.h>
#include <hosted/Spooler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ImageIO.h"
#include "PrintOptions.h"

namespace fs = std::filesystem;

namespace {

// The spooler printer the sweep has the print job set up, and its faults are set on.
constexpr char kPrinter[] = "VESTRA ZR8000D(USB)";
const PrintDriver kDriver{"zr80rend.dll", kPrinter, kPrinter};

struct Job {
    const char* name;
    PrintOptions options;
};

struct Outcome {
    int status = -1;
    std::string error;
    std::string bytes;
};

fs::path folder;
int problems = 0;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome Run(const Job& job) {
    Outcome o;
    o.status = RunPrintJob(kDriver, job.options, o.error);
    if (fs::exists(job.options.output)) {
        o.bytes = Slurp(job.options.output);
    }
    return o;
}

// What every run must leave: the reference bytes or a message without any
// file, and nothing held.
void Judge(const Job& job, const std::string& run, const Outcome& o, const std::string& reference,
           size_t blocks, size_t handles) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "picture.png" && (o.status != 0 || name != "out.zr80")) {
            left.push_back(name);
        }
    }
    std::string broken;
    if (o.status == 0 && o.bytes != reference) {
        broken = "printed, but not the bytes of the fault-free run";
    } else if (o.status != 0 && o.status != 1) {
        broken = "exit status " + std::to_string(o.status);
    } else if (o.status == 1 && o.error.empty()) {
        broken = "failed without a message";
    } else if (!left.empty()) {
        broken = "left " + left[0] + " behind";
    } else if (hosted::SpoolerOpenHandles() != handles) {
        broken = "kept a printer handle";
    } else if (hosted::LiveGlobalBlocks() != blocks) {
        broken = "kept " + std::to_string(hosted::LiveGlobalBlocks() - blocks) + " global blocks";
    }
    if (!broken.empty()) {
        ++problems;
        std::printf("  BROKEN %s, %s: %s (%s)\n", job.name, run.c_str(), broken.c_str(),
                    o.error.c_str());
    }
    fs::remove(job.options.output);
}

void Sweep(const Job& job, unsigned every, unsigned start) {
    fs::remove(job.options.output);
    const size_t blocks = hosted::LiveGlobalBlocks();
    const size_t handles = hosted::SpoolerOpenHandles();
    const unsigned long before = hosted::AllocationCount();
    const Outcome reference = Run(job);
    const unsigned long allocations = hosted::AllocationCount() - before;
    if (reference.status != 0 || reference.bytes.empty()) {
        ++problems;
        std::printf("  BROKEN %s: the fault-free run failed: %s\n", job.name,
                    reference.error.c_str());
        return;
    }
    fs::remove(job.options.output);
    const int problemsBefore = problems;
    int failed = 0, runs = 0;
    for (int fromOn = 0; fromOn <= 1; ++fromOn) {
        for (unsigned long n = start; n <= allocations; n += every) {
            if (fromOn) {
                hosted::FailAllocationsFrom(unsigned(n));
            } else {
                hosted::FailNthAllocation(unsigned(n));
            }
            const Outcome o = Run(job);
            hosted::ResetAllocationFaults();
            failed += o.status != 0;
            ++runs;
            Judge(job,
                  std::string(fromOn ? "allocations from " : "allocation ") + std::to_string(n), o,
                  reference.bytes, blocks, handles);
        }
    }
    std::printf("%s: %lu allocations, %d allocation-fault runs, %d of them failed the job\n",
                job.name, allocations, runs, failed);

    // Offsets around the block and band boundaries and spread over the stream.
    const uint64_t size = reference.bytes.size();
    std::vector<uint64_t> offsets = {0, 1, 63, 64, 65, 511, 512, 513, 575, 576, 640};
    for (int k = 1; k < 24; ++k) {
        offsets.push_back(size * uint64_t(k) / 24 + uint64_t(k) * 7);
    }
    for (uint64_t back : {65, 64, 63, 1}) {
        offsets.push_back(size - back);
    }
    int writeRuns = 0;
    for (auto kind : {hosted::WriteFault::Fail, hosted::WriteFault::Short}) {
        for (size_t i = start - 1; i < offsets.size(); i += every) {
            if (offsets[i] >= size) {
                continue;
            }
            hosted::SpoolerSetWriteFault(kPrinter, {kind, offsets[i]});
            const Outcome o = Run(job);
            hosted::SpoolerSetWriteFault(kPrinter, {});
            ++writeRuns;
            const std::string run =
                std::string(kind == hosted::WriteFault::Fail ? "failed write at byte "
                                                                   : "short write at byte ") +
                std::to_string(offsets[i]);
            if (o.status == 0) {
                ++problems;
                std::printf("  BROKEN %s, %s: reported as printed\n", job.name, run.c_str());
            }
            Judge(job, run, o, reference.bytes, blocks, handles);
        }
    }
    std::printf("%s: %llu bytes, %d write-fault runs; %s\n", job.name,
                static_cast<unsigned long long>(size), writeRuns,
                problems == problemsBefore ? "every run held" : "RULES BROKEN");
}

} // namespace

int main(int argc, char** argv) {
    unsigned every = 1, start = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--every" && i + 1 < argc) {
            every = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--start" && i + 1 < argc) {
            start = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--job" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: fault_sweep [--every K] [--start S] [--job NAME]\n");
            return 2;
        }
    }
    if (every == 0 || start == 0) {
        std::fprintf(stderr, "fault_sweep: --every and --start count from 1\n");
        return 2;
    }
    folder = fs::temp_directory_path() / ("zr80-fault-sweep-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);

    // A small photograph-like picture, spread over the whole page.
    const int w = 160, h = 120;
    std::vector<std::uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(40 + 200 * x / w);
            p[1] = std::uint8_t(30 + 180 * y / h);
            p[2] = std::uint8_t((x * y) % 251);
        }
    }
    std::string error;
    if (!WritePng((folder / "picture.png").string(), w, h, 3, rgb.data(), error)) {
        std::fprintf(stderr, "fault_sweep: %s\n", error.c_str());
        return 1;
    }
    const std::string out = (folder / "out.zr80").string();
    std::vector<Job> jobs(3);
    jobs[0].name = "picture page";
    jobs[0].options.images = {(folder / "picture.png").string()};
    jobs[1].name = "test page";
    jobs[2].name = "Letter Long, 3 copies";
    jobs[2].options.letterLong = true;
    jobs[2].options.copies = 3;
    jobs[2].options.fill = ChannelValues{200, 40, 90};
    for (Job& job : jobs) {
        job.options.output = out;
        if (only.empty() || only == job.name) {
            Sweep(job, every, start);
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    if (problems != 0) {
        std::printf("%d runs broke a rule\n", problems);
        return 1;
    }
    return 0;
}
