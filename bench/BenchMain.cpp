// zr80_bench: runs every benchmark of the driver's hot paths and their peers,
// prints Google Benchmark's table and then the figures the goals are judged
// by, all from this one run. Each figure is the best of the repetitions
// (five unless --benchmark_repetitions says otherwise), in CPU time of the
// one thread, because the machine is shared and a preempted run says nothing
// about the code. --summary_out=FILE also writes the figures as "name value"
// lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRegistry.h"

namespace {

// Best seconds per iteration of every benchmark, taken from the iteration
// runs (not the aggregates).
class BestOfReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, so a saved run reads as plain text.
    BestOfReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            std::string name = run.benchmark_name();
            if (size_t cut = name.find("/repeats:"); cut != std::string::npos) {
                name.erase(cut);
            }
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            auto [it, added] = best.emplace(name, seconds);
            if (!added && seconds < it->second) {
                it->second = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double Seconds(const std::string& name) const {
        auto it = best.find(name);
        return it != best.end() ? it->second : 0;
    }

private:
    std::map<std::string, double> best;
};

struct Figure {
    const char* name;
    double value;
};

double Ratio(double a, double b) {
    return a > 0 && b > 0 ? a / b : 0;
}

std::vector<Figure> Figures(const BestOfReporter& r) {
    using namespace bench;
    const Kernel active = ActiveKernel();
    // The filter's portable kernel is its plain loop.
    const Kernel sharpenKernel = active == Kernel::Portable ? Kernel::Plain : active;
    const double convert = r.Seconds(ConvertName(active, false));
    const double convertAdjust = r.Seconds(ConvertName(active, true));
    double lcms2 = r.Seconds(kLcms2Name);
    const double lcms2NoCache = r.Seconds(kLcms2NoCacheName);
    if (lcms2 == 0 || (lcms2NoCache > 0 && lcms2NoCache < lcms2)) {
        lcms2 = lcms2NoCache; // the peer at its faster setting
    }
    const double memcpyRgb = r.Seconds(kMemcpyRgbName);
    const double sharpen = r.Seconds(SharpenName(sharpenKernel));
    const double memcpyPlane = r.Seconds(kMemcpyPlaneName);
    const double page = r.Seconds(kPageName);
    const double memcpyPage = r.Seconds(kMemcpyPageName);
    // Same buffers on both sides of every ratio, so bytes/s ratios are
    // ratios of times.
    return {
        {"convert_mdots_per_s", Ratio(kPageDots / 1e6, convert)},
        {"convert_adjust_mdots_per_s", Ratio(kPageDots / 1e6, convertAdjust)},
        {"convert_vs_lcms2", Ratio(lcms2, convert)},
        {"convert_vs_memcpy", Ratio(memcpyRgb, convert)},
        {"sharpen_mdots_per_s", Ratio(kPageDots / 1e6, sharpen)},
        {"sharpen_vs_memcpy", Ratio(memcpyPlane, sharpen)},
        {"page_ms", page * 1e3},
        {"page_vs_memcpy", Ratio(page, memcpyPage)},
    };
}

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::string summaryPath;
    std::vector<char*> args;
    const char kSummaryFlag[] = "--summary_out=";
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kSummaryFlag, sizeof kSummaryFlag - 1) == 0) {
            summaryPath = argv[i] + sizeof kSummaryFlag - 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    static char repetitions[] = "--benchmark_repetitions=5";
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(repetitions);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    std::printf("kernel in use: %s (best on this processor: %s)\n", KernelName(ActiveKernel()),
                KernelName(BestKernel()));
    BestOfReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    FILE* out = summaryPath.empty() ? nullptr : std::fopen(summaryPath.c_str(), "w");
    if (!summaryPath.empty() && out == nullptr) {
        std::perror(summaryPath.c_str());
        return 1;
    }
    // Written to the file for bench/run, which prints them with the rest;
    // on the terminal otherwise.
    if (out == nullptr) {
        std::printf("\n");
    }
    for (const Figure& f : Figures(reporter)) {
        if (out != nullptr) {
            std::fprintf(out, "%s %.3f\n", f.name, f.value);
        } else {
            std::printf("%-28s %.3f\n", f.name, f.value);
        }
    }
    if (out != nullptr && std::fclose(out) != 0) {
        std::perror(summaryPath.c_str());
        return 1;
    }
    return 0;
}
