// Throughput of the band conversion on A4 band rows (2508 dots) of a
// photograph-like pattern, with the tone curves off and on, through the
// tables of the built zr80rend. A page is about 7.9 million dots; the
// figure to watch is dots per second (items_per_second).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"

namespace {

constexpr LONG kWidth = 2508;
constexpr LONG kRows = 136;

void ConvertBand(benchmark::State& state) {
    HMODULE module = LoadLibraryW(L"zr80rend.dll");
    if (!module) {
        state.SkipWithError("zr80rend.dll not found");
        return;
    }
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
    basic.enabled = static_cast<BYTE>(state.range(0));
    basic.contrast[0] = 20;
    PageTables tables = {};
    if (!LoadPageTables(module, basic, fine, tables)) {
        state.SkipWithError("colour tables missing");
        FreeLibrary(module);
        return;
    }

    // Smooth gradients with noise, like a scanned photograph.
    std::mt19937 random(7);
    std::vector<BYTE> band(size_t(kWidth) * 3 * kRows);
    for (LONG r = 0; r < kRows; ++r)
        for (LONG c = 0; c < kWidth; ++c) {
            BYTE* p = &band[(size_t(r) * kWidth + c) * 3];
            p[0] = BYTE((c / 10 + random() % 8) & 0xFF);
            p[1] = BYTE((r + c / 20 + random() % 8) & 0xFF);
            p[2] = BYTE((255 - c / 10 + random() % 8) & 0xFF);
        }
    std::vector<BYTE> y(kWidth * kRows), m(kWidth * kRows), cyan(kWidth * kRows);

    for (auto _ : state) {
        for (LONG r = 0; r < kRows; ++r)
            ConvertRow(tables, basic, fine, &band[size_t(r) * kWidth * 3], kWidth,
                       &y[size_t(r) * kWidth], &m[size_t(r) * kWidth], &cyan[size_t(r) * kWidth]);
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(m.data());
        benchmark::DoNotOptimize(cyan.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
    // Seconds per A4 page of 2508 x 3134 dots.
    state.counters["s_per_A4_page"] = benchmark::Counter(
        double(kWidth * kRows) / (2508.0 * 3134.0),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    FreePageTables(tables);
    FreeLibrary(module);
}
BENCHMARK(ConvertBand)->Arg(0)->Arg(1)->ArgName("adjust")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
