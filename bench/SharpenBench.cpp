// Sharpening speed: one filter run over a band, and a whole A4 page of bands
// (2508 x 3134 dots, the driver's 136-row bands) sharpened plane by plane as
// a finished page is.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BandNode.h"
#include "Sharpen.h"

namespace {

// The generator's seed is fixed, so every run filters the same bytes and timings can be compared.
std::vector<BYTE> Noise(size_t n) {
    std::mt19937 rng(3);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) {
        b = BYTE(rng());
    }
    return v;
}

void BM_FilterBand(benchmark::State& state) {
    const LONG width = 2508, rows = 136 + 6;
    std::vector<BYTE> in = Noise(size_t(width) * rows), out(in.size());
    for (auto _ : state) {
        Filter(in.data(), width, rows, out.data(), int(state.range(0)), 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
// These values reach Filter as its fifth argument, through state.range(0).
BENCHMARK(BM_FilterBand)->Arg(0)->Arg(5)->Arg(9);

void BM_SharpenA4Page(benchmark::State& state) {
    const DWORD width = 2508;
    BandNode* head = nullptr;
    BandNode* tail = nullptr;
    // Sized for the tallest band; the 6-row band copies just the first 6 * 2508 bytes of it.
    const std::vector<BYTE> noise = Noise(size_t(width) * 136);
    // 6 + 23 * 136 = 3134 rows, the height that the byte count below repeats as a literal, so
    // change both together.
    for (DWORD rows : {6u,   136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u,
                       136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u, 136u}) {
        BandNode* node = AllocateBandNode(width, rows);
        for (int p = 1; p <= 3; ++p) {
            std::copy_n(noise.begin(), size_t(width) * rows, node->Plane(p)->Raster());
        }
        AppendBandNode(head, tail, node);
    }
    // The bands are filled once, before timing starts, and SharpenPlane writes its result back
    // into them, so from the second iteration on the input is the previous output.
    for (auto _ : state) {
        for (int plane = 1; plane <= 3; ++plane) {
            SharpenPlane(head, plane, 5, 2);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(width) * 3134);
    FreeBandList(head, tail);
}
BENCHMARK(BM_SharpenA4Page)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
