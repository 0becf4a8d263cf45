// zr80_bench: runs every benchmark of the driver's hot paths and their peers
// in rounds (five unless --benchmark_repetitions says otherwise), each round
// every benchmark once in the same order, so that a floor is measured
// alternately with the work it is the floor of. It prints Google Benchmark's
// table and then the figures the goals are judged by, all from this one run:
// each figure from the best round of every benchmark it is made of, its
// median over the rounds, and its spread over the rounds ((highest - lowest)
// / median), which says when a run was too noisy to judge. Times are CPU
// time of the one thread, because the machine is shared and a preempted run
// says nothing about the code. --summary_out=FILE also writes the figures as
// "name best median spread%" lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "JobHeap.h"
#include "BenchRegistry.h"

namespace {

// Seconds per iteration of every benchmark in every round.
class RoundsReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, so a saved run reads as plain text.
    RoundsReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            times[run.benchmark_name()].push_back(seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The benchmark's seconds in round r, or 0 when it did not run then.
    double Seconds(const std::string& name, size_t r) const {
        auto it = times.find(name);
        return it != times.end() && r < it->second.size() ? it->second[r] : 0;
    }
    double Best(const std::string& name) const {
        auto it = times.find(name);
        return it != times.end() && !it->second.empty()
                   ? *std::min_element(it->second.begin(), it->second.end())
                   : 0;
    }

private:
    std::map<std::string, std::vector<double>> times;
};

double Ratio(double a, double b) {
    return a > 0 && b > 0 ? a / b : 0;
}

// The benchmark times a figure is computed from, by name, in one round or
// from the best of each.
using Times = std::function<double(const std::string&)>;

struct FigureRule {
    const char* name;
    std::function<double(const Times&)> value;
};

std::vector<FigureRule> Rules() {
    using namespace bench;
    const Kernel active = ActiveKernel();
    const std::string convert = ConvertName(ConversionKernelOf(active), false);
    const std::string convertAdjust = ConvertName(ConversionKernelOf(active), true);
    const std::string sharpen = SharpenName(SharpenKernelOf(active));
    // Little CMS at the faster of its two cache settings.
    auto lcms2 = [](const Times& t) {
        const double cached = t(kLcms2Name), uncached = t(kLcms2NoCacheName);
        return cached == 0 || (uncached > 0 && uncached < cached) ? uncached : cached;
    };
    // Each ratio's two sides touch the same buffers, so bytes/s ratios are
    // ratios of times.
    return {
        {"convert_mdots_per_s", [=](const Times& t) { return Ratio(kPageDots / 1e6, t(convert)); }},
        {"convert_adjust_mdots_per_s",
         [=](const Times& t) { return Ratio(kPageDots / 1e6, t(convertAdjust)); }},
        {"convert_vs_lcms2", [=](const Times& t) { return Ratio(lcms2(t), t(convert)); }},
        {"convert_vs_memcpy", [=](const Times& t) { return Ratio(t(kMemcpyRgbName), t(convert)); }},
        {"sharpen_mdots_per_s", [=](const Times& t) { return Ratio(kPageDots / 1e6, t(sharpen)); }},
        {"sharpen_vs_memcpy",
         [=](const Times& t) { return Ratio(t(kMemcpyPlaneName), t(sharpen)); }},
        {"page_ms", [](const Times& t) { return t(kPageName) * 1e3; }},
        {"page_vs_memcpy", [](const Times& t) { return Ratio(t(kPageName), t(kMemcpyPageName)); }},
    };
}

struct Figure {
    const char* name;
    double best;
    double median;
    double spread; // (highest - lowest) / median over the rounds, in per cent
};

std::vector<Figure> Figures(const RoundsReporter& r, size_t rounds) {
    std::vector<Figure> figures;
    for (const FigureRule& rule : Rules()) {
        Figure f{rule.name, rule.value([&](const std::string& n) { return r.Best(n); }), 0, 0};
        std::vector<double> values;
        for (size_t i = 0; i < rounds; ++i) {
            const double v = rule.value([&](const std::string& n) { return r.Seconds(n, i); });
            if (v > 0) {
                values.push_back(v);
            }
        }
        if (!values.empty()) {
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            f.median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            f.spread = f.median > 0 ? 100 * (values.back() - values.front()) / f.median : 0;
        }
        figures.push_back(f);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    // Every figure in the heap zr80print's jobs run in: large blocks from a
    // heap grown once and kept, so that no figure depends on what ran
    // before it (without it a page alone took 52 ms, and 35 ms beside its
    // floor, whose freed block had left the heap grown).
    PrepareJobHeap();
    std::string summaryPath;
    size_t rounds = 5;
    std::vector<char*> args;
    const char kSummaryFlag[] = "--summary_out=";
    const char kRepetitionsFlag[] = "--benchmark_repetitions=";
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kSummaryFlag, sizeof kSummaryFlag - 1) == 0) {
            summaryPath = argv[i] + sizeof kSummaryFlag - 1;
        } else if (std::strncmp(argv[i], kRepetitionsFlag, sizeof kRepetitionsFlag - 1) == 0) {
            const long n = std::strtol(argv[i] + sizeof kRepetitionsFlag - 1, nullptr, 10);
            rounds = n > 0 ? size_t(n) : 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    std::printf("kernel in use: %s (best on this processor: %s); %zu rounds\n",
                KernelName(ActiveKernel()), KernelName(BestKernel()), rounds);
    RoundsReporter reporter;
    for (size_t r = 0; r < rounds; ++r) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();

    FILE* out = summaryPath.empty() ? nullptr : std::fopen(summaryPath.c_str(), "w");
    if (!summaryPath.empty() && out == nullptr) {
        std::perror(summaryPath.c_str());
        return 1;
    }
    // Written to the file for bench/run, which prints them with the rest;
    // on the terminal otherwise.
    if (out == nullptr) {
        std::printf("\n%-28s %10s %10s %8s\n", "figure", "best", "median", "spread");
    }
    for (const Figure& f : Figures(reporter, rounds)) {
        if (out != nullptr) {
            std::fprintf(out, "%s %.3f %.3f %.0f%%\n", f.name, f.best, f.median, f.spread);
        } else {
            std::printf("%-28s %10.3f %10.3f %7.0f%%\n", f.name, f.best, f.median, f.spread);
        }
    }
    if (out != nullptr && std::fclose(out) != 0) {
        std::perror(summaryPath.c_str());
        return 1;
    }
    return 0;
}
