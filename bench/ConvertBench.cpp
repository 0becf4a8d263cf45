// Band conversion over a whole A4 page of the photograph, per kernel, with and
// without adjustment; the same pixels through Little CMS with a device link
// sampled from our conversion; and memcpy over the same buffer as the floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchPage.h"
#include "BenchRegistry.h"
#include "Lcms2Peer.h"

namespace bench {
namespace {

void ConvertPage(benchmark::State& state, Kernel kernel, bool adjust) {
    const Kernel before = SelectKernel(kernel);
    LoadedTables tables(adjust);
    if (!tables.Loaded()) {
        state.SkipWithError(tables.Error());
        SelectKernel(before);
        return;
    }
    const std::vector<std::uint8_t>& bgr = PageBgr();
    Planes& out = ConversionOutput();
    for (auto _ : state) {
        tables.ConvertPage(bgr.data(), out.yellow.data(), out.magenta.data(), out.cyan.data());
        benchmark::DoNotOptimize(out.yellow.data());
        benchmark::DoNotOptimize(out.magenta.data());
        benchmark::DoNotOptimize(out.cyan.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgr.size()));
    SelectKernel(before);
}

void Lcms2Page(benchmark::State& state, bool noCache) {
    LoadedTables tables(false);
    if (!tables.Loaded()) {
        state.SkipWithError(tables.Error());
        return;
    }
    Lcms2Peer peer(tables, noCache);
    if (!peer.Ok()) {
        state.SkipWithError("Little CMS refused the device link");
        return;
    }
    const std::vector<std::uint8_t>& bgr = PageBgr();
    std::vector<std::uint8_t> out(bgr.size());
    for (auto _ : state) {
        peer.Transform(bgr.data(), out.data(), std::size_t(kPageDots));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgr.size()));
}

// The floor of the conversion: the page's BGR bytes copied into the three
// planes the conversion writes, a third into each, so that it reads and
// writes what the conversion reads and writes.
void MemcpyRgb(benchmark::State& state) {
    const std::vector<std::uint8_t>& bgr = PageBgr();
    Planes& out = ConversionOutput();
    BYTE* planes[3] = {out.yellow.data(), out.magenta.data(), out.cyan.data()};
    const std::size_t third = out.yellow.size();
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) {
            std::memcpy(planes[p], bgr.data() + third * p, third);
        }
        benchmark::DoNotOptimize(out.yellow.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgr.size()));
}

const bool registered = [] {
    for (bool adjust : {false, true}) {
        for (Kernel k : ConversionKernels()) {
            benchmark::RegisterBenchmark(ConvertName(k, adjust).c_str(), ConvertPage, k, adjust)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark(kLcms2Name, Lcms2Page, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kLcms2NoCacheName, Lcms2Page, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kMemcpyRgbName, MemcpyRgb)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace bench
